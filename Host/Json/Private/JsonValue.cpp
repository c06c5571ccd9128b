#include "Dom/JsonValue.h"
#include "Dom/JsonObject.h"
#include "JsonEmptyValues.h"
#include "Policies/JsonPrintPolicy.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Truncates toward zero when the number fits the target type; false otherwise (NaN included).
template<typename IntegerType>
bool TruncateNumber(double Number, IntegerType& OutNumber)
{
	const double Limit = std::ldexp(1.0, std::numeric_limits<IntegerType>::digits);
	const double Lowest = std::numeric_limits<IntegerType>::is_signed ? -Limit : 0.0;
	const double Truncated = std::trunc(Number);
	if (!(Truncated >= Lowest && Truncated < Limit))
	{
		return false;
	}
	OutNumber = IntegerType(Truncated);
	return true;
}
} // namespace

FString FJsonValue::AsString() const
{
	FString Text;
	TryGetString(Text);
	return Text;
}

double FJsonValue::AsNumber() const
{
	double Number = 0.0;
	TryGetNumber(Number);
	return Number;
}

bool FJsonValue::AsBool() const
{
	bool bValue = false;
	TryGetBool(bValue);
	return bValue;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	return TryGetArray(Array) ? *Array : UE::Json::Private::EmptyArray();
}

const TSharedPtr<FJsonObject>& FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	return TryGetObject(Object) ? *Object : UE::Json::Private::NullObject();
}

bool FJsonValue::TryGetString(FString& /*OutString*/) const
{
	return false;
}

bool FJsonValue::TryGetNumber(double& /*OutNumber*/) const
{
	return false;
}

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		return false;
	}
	OutNumber = float(Number);
	return true;
}

bool FJsonValue::TryGetNumber(int32& OutNumber) const
{
	double Number = 0.0;
	return TryGetNumber(Number) && TruncateNumber(Number, OutNumber);
}

bool FJsonValue::TryGetNumber(uint32& OutNumber) const
{
	double Number = 0.0;
	return TryGetNumber(Number) && TruncateNumber(Number, OutNumber);
}

bool FJsonValue::TryGetNumber(int64& OutNumber) const
{
	double Number = 0.0;
	return TryGetNumber(Number) && TruncateNumber(Number, OutNumber);
}

bool FJsonValue::TryGetBool(bool& /*OutBool*/) const
{
	return false;
}

bool FJsonValue::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& /*OutArray*/) const
{
	return false;
}

bool FJsonValue::TryGetObject(const TSharedPtr<FJsonObject>*& /*OutObject*/) const
{
	return false;
}

bool FJsonValueString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueString::TryGetNumber(double& OutNumber) const
{
	// Text that is a whole number, such as "42" or "-1.5e3", reads as that number.
	std::string Narrow;
	Narrow.reserve(size_t(Value.Len()));
	for (int32 Index = 0; Index < Value.Len(); ++Index)
	{
		const TCHAR Char = Value[Index];
		if (Char > 0x7F)
		{
			return false;
		}
		Narrow.push_back(char(Char));
	}
	double Number = 0.0;
	const std::from_chars_result Result = std::from_chars(Narrow.data(), Narrow.data() + Narrow.size(), Number);
	if (Narrow.empty() || Result.ec != std::errc() || Result.ptr != Narrow.data() + Narrow.size())
	{
		return false;
	}
	OutNumber = Number;
	return true;
}

bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	if (Value == TEXT("true") || Value == TEXT("false"))
	{
		OutBool = Value == TEXT("true");
		return true;
	}
	return false;
}

bool FJsonValueNumber::TryGetString(FString& OutString) const
{
	OutString.Empty();
	UE::Json::Private::AppendDouble(OutString, Value);
	return true;
}

bool FJsonValueNumber::TryGetNumber(double& OutNumber) const
{
	OutNumber = Value;
	return true;
}

bool FJsonValueNumber::TryGetBool(bool& OutBool) const
{
	OutBool = Value != 0.0;
	return true;
}

bool FJsonValueBoolean::TryGetString(FString& OutString) const
{
	OutString = bValue ? TEXT("true") : TEXT("false");
	return true;
}

bool FJsonValueBoolean::TryGetNumber(double& OutNumber) const
{
	OutNumber = bValue ? 1.0 : 0.0;
	return true;
}

bool FJsonValueBoolean::TryGetBool(bool& OutBool) const
{
	OutBool = bValue;
	return true;
}

bool FJsonValueArray::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	OutArray = &Value;
	return true;
}

bool FJsonValueObject::TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const
{
	if (!Value.IsValid())
	{
		return false;
	}
	OutObject = &Value;
	return true;
}
