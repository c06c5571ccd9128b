#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "JsonGlobals.h"

/**
 * A JSON object: named values, one per key (a repeated key keeps its last value). As everywhere in
 * the engine's maps of text, keys match ignoring letter case. The Get*Field getters do not fail but
 * log: a missing key (or, for the object and array getters, a value of another kind) logs a Warning
 * to LogJson and reads a null value, whose conversion then logs an Error (see FJsonValue's As*
 * accessors); they give false, 0, empty text, the shared empty object or the shared empty array.
 * The TryGet*Field forms are silent and report whether the field was there and readable as asked.
 */
class JSON_API FJsonObject
{
public:
	TMap<FString, TSharedPtr<FJsonValue>> Values;

	/**
	 * The field if it holds the given kind (EJson::None: any kind); otherwise logs a Warning and
	 * gives a new null value, never a null pointer.
	 */
	template<EJson JsonType>
	TSharedPtr<FJsonValue> GetField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
		if (!Field.IsValid())
		{
			UE_LOG(LogJson, Warning, TEXT("Field %s was not found."), *FieldName);
		}
		else if (JsonType == EJson::None || Field->Type == JsonType)
		{
			return Field;
		}
		else
		{
			UE_LOG(LogJson, Warning, TEXT("Field %s is of the wrong type."), *FieldName);
		}
		return MakeShared<FJsonValueNull>();
	}

	/** The field of any kind, or a null pointer when the key is absent; silent. */
	TSharedPtr<FJsonValue> TryGetField(const FString& FieldName) const;
	bool HasField(const FString& FieldName) const;
	template<EJson JsonType>
	bool HasTypedField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
		return Field.IsValid() && Field->Type == JsonType;
	}

	void SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value);
	void RemoveField(const FString& FieldName);

	FString GetStringField(const FString& FieldName) const;
	double GetNumberField(const FString& FieldName) const;
	/** The number truncated toward zero. */
	int32 GetIntegerField(const FString& FieldName) const;
	bool GetBoolField(const FString& FieldName) const;
	const TSharedPtr<FJsonObject>& GetObjectField(const FString& FieldName) const;
	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;

	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, float& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int64& OutNumber) const;
	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;
	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;
	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;

	void SetStringField(const FString& FieldName, const FString& StringValue);
	void SetNumberField(const FString& FieldName, double Number);
	void SetBoolField(const FString& FieldName, bool bValue);
	void SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject);
	void SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array);
};
