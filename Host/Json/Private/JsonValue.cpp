#include "Dom/JsonValue.h"
#include "Dom/JsonObject.h"
#include "JsonGlobals.h"
#include "Policies/JsonPrintPolicy.h"

#include <cmath>
#include <limits>

namespace
{
// What the As* accessors hand back by reference for a value of another kind: one of each for the
// whole process, as callers may compare or keep the reference.
const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
{
	static const TArray<TSharedPtr<FJsonValue>> Empty;
	return Empty;
}

const TSharedPtr<FJsonObject>& EmptyObject()
{
	static const TSharedPtr<FJsonObject> Empty = MakeShared<FJsonObject>();
	return Empty;
}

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
	if (!TryGetString(Text))
	{
		ErrorMessage(TEXT("String"));
	}
	return Text;
}

double FJsonValue::AsNumber() const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		ErrorMessage(TEXT("Number"));
	}
	return Number;
}

bool FJsonValue::AsBool() const
{
	bool bValue = false;
	if (!TryGetBool(bValue))
	{
		ErrorMessage(TEXT("Boolean"));
	}
	return bValue;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!TryGetArray(Array))
	{
		ErrorMessage(TEXT("Array"));
		return EmptyArray();
	}
	return *Array;
}

const TSharedPtr<FJsonObject>& FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!TryGetObject(Object))
	{
		ErrorMessage(TEXT("Object"));
		return EmptyObject();
	}
	return *Object;
}

const TCHAR* FJsonValue::GetType() const
{
	switch (Type)
	{
		case EJson::None:
			return TEXT("None");
		case EJson::Null:
			return TEXT("Null");
		case EJson::String:
			return TEXT("String");
		case EJson::Number:
			return TEXT("Number");
		case EJson::Boolean:
			return TEXT("Boolean");
		case EJson::Array:
			return TEXT("Array");
		case EJson::Object:
			return TEXT("Object");
	}
	return TEXT("None");
}

void FJsonValue::ErrorMessage(const TCHAR* InType) const
{
	UE_LOG(LogJson, Error, TEXT("Json Value of type '%s' used as a '%s'."), GetType(), InType);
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
	// Only plain decimal text such as "42" or "-1.5" is a number; "1e3", " 1" and "0x10" are not.
	if (!Value.IsNumeric())
	{
		return false;
	}
	OutNumber = FCString::Atod(*Value);
	return true;
}

bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	OutBool = Value.ToBool();
	return true;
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
