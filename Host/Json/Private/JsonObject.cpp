#include "Dom/JsonObject.h"

#include <cmath>

namespace
{
// The value itself, without copying its shared pointer, or null when the key is absent.
const FJsonValue* FindValue(const TMap<FString, TSharedPtr<FJsonValue>>& Values, const FString& FieldName)
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr ? Field->Get() : nullptr;
}
} // namespace

TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field != nullptr ? *Field : TSharedPtr<FJsonValue>();
}

bool FJsonObject::HasField(const FString& FieldName) const
{
	return FindValue(Values, FieldName) != nullptr;
}

void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsString();
}

double FJsonObject::GetNumberField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsNumber();
}

int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	// Outside int32's range (or NaN) the number has no integer form; 0 rather than undefined behaviour.
	const double Number = std::trunc(GetNumberField(FieldName));
	return Number >= double(TNumericLimits<int32>::Min()) && Number <= double(TNumericLimits<int32>::Max()) ? int32(Number) : 0;
}

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsBool();
}

const TSharedPtr<FJsonObject>& FJsonObject::GetObjectField(const FString& FieldName) const
{
	// The value lives in this object's map, or is the shared empty object: the reference outlives the temporary.
	return GetField<EJson::Object>(FieldName)->AsObject();
}

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	return GetField<EJson::Array>(FieldName)->AsArray();
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetString(OutString);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetNumber(OutNumber);
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetBool(OutBool);
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetObject(OutObject);
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const FJsonValue* Value = FindValue(Values, FieldName);
	return Value != nullptr && Value->TryGetArray(OutArray);
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

void FJsonObject::SetBoolField(const FString& FieldName, bool bValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(bValue));
}

void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	if (JsonObject.IsValid())
	{
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	}
	else
	{
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
	}
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}
