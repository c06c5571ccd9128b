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
 * One JSON value. The As* accessors never fail: asked for another kind than the value holds they give
 * false, 0, empty text, an empty array or a null object. The TryGet* forms report whether the value
 * could be read as asked.
 */
class JSON_API FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	EJson Type = EJson::None;

	/** The value as text; numbers and booleans are written out, other kinds give empty text. */
	FString AsString() const;
	/** The value as a number; text is parsed, booleans give 0 or 1, other kinds give 0. */
	double AsNumber() const;
	bool AsBool() const;
	/** The elements of an array; an empty array for any other kind. */
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	/** The object; a null pointer for any other kind. */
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
