#pragma once

#include "CoreMinimal.h"

class FJsonObject;

/** The kind of a JSON value. */
enum class EJson
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object
};

/**
 * One JSON value. The As* accessors, asked for a kind the value cannot be read as, log an Error to
 * LogJson and give false, 0, empty text, one shared empty array or one shared valid empty object.
 * The TryGet* forms are silent and report whether the value could be read as asked. Text reads as a
 * number only when it is plainly numeric (FString::IsNumeric), and as a bool by FString::ToBool.
 */
class JSON_API FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	EJson Type = EJson::None;

	/** The value as text; numbers and booleans are written out. */
	FString AsString() const;
	/** The value as a number; booleans give 0 or 1. */
	double AsNumber() const;
	bool AsBool() const;
	/** The elements of an array; the shared empty array for any other kind. */
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	/** The object; the shared empty object (valid, never null) for any other kind. */
	const TSharedPtr<FJsonObject>& AsObject() const;

	virtual bool TryGetString(FString& OutString) const;
	virtual bool TryGetNumber(double& OutNumber) const;
	bool TryGetNumber(float& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	virtual bool TryGetBool(bool& OutBool) const;
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const;

	bool IsNull() const
	{
		return Type == EJson::Null || Type == EJson::None;
	}

protected:
	/** The name of the value's kind, as log lines give it ("Null", "String", ...). */
	const TCHAR* GetType() const;
	/** Logs that the value was read as a kind it cannot be read as. */
	void ErrorMessage(const TCHAR* InType) const;

	explicit FJsonValue(EJson InType)
		: Type(InType)
	{
	}
};

class JSON_API FJsonValueString : public FJsonValue
{
public:
	using FJsonValue::TryGetNumber;

	explicit FJsonValueString(const FString& InValue)
		: FJsonValue(EJson::String), Value(InValue)
	{
	}
	explicit FJsonValueString(FString&& InValue)
		: FJsonValue(EJson::String), Value(MoveTemp(InValue))
	{
	}

	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	FString Value;
};

class JSON_API FJsonValueNumber : public FJsonValue
{
public:
	using FJsonValue::TryGetNumber;

	explicit FJsonValueNumber(double InValue)
		: FJsonValue(EJson::Number), Value(InValue)
	{
	}

	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	double Value;
};

class JSON_API FJsonValueBoolean : public FJsonValue
{
public:
	using FJsonValue::TryGetNumber;

	explicit FJsonValueBoolean(bool bInValue)
		: FJsonValue(EJson::Boolean), bValue(bInValue)
	{
	}

	virtual bool TryGetString(FString& OutString) const override;
	virtual bool TryGetNumber(double& OutNumber) const override;
	virtual bool TryGetBool(bool& OutBool) const override;

protected:
	bool bValue;
};

class JSON_API FJsonValueArray : public FJsonValue
{
public:
	explicit FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InValue)
		: FJsonValue(EJson::Array), Value(InValue)
	{
	}
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InValue)
		: FJsonValue(EJson::Array), Value(MoveTemp(InValue))
	{
	}

	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override;

protected:
	TArray<TSharedPtr<FJsonValue>> Value;
};

class JSON_API FJsonValueObject : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InValue)
		: FJsonValue(EJson::Object), Value(MoveTemp(InValue))
	{
	}

	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override;

protected:
	TSharedPtr<FJsonObject> Value;
};

class JSON_API FJsonValueNull : public FJsonValue
{
public:
	FJsonValueNull()
		: FJsonValue(EJson::Null)
	{
	}
};
