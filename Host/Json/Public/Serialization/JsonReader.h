#pragma once

#include "CoreMinimal.h"

#include <type_traits>

class FJsonValue;

namespace UE::Json::Private
{
	/**
	 * Parses exactly one JSON value, with whitespace around it, from the text. False for anything that
	 * is not JSON (empty text, a syntax error, text after the value, nesting deeper than 512 levels),
	 * with a short description of the first fault in OutError.
	 */
	JSON_API bool ParseDocument(const TCHAR* Text, int32 Length, TSharedPtr<FJsonValue>& OutValue, FString& OutError);
}

/** Holds the text of one JSON document for FJsonSerializer::Deserialize. */
template<class CharType = TCHAR>
class TJsonReader
{
	static_assert(std::is_same_v<CharType, TCHAR>, "The host reads JSON from TCHAR text only");

public:
	static TSharedRef<TJsonReader> Create(const FString& JsonString)
	{
		return MakeShareable(new TJsonReader(FString(JsonString)));
	}

	static TSharedRef<TJsonReader> Create(FString&& JsonString)
	{
		return MakeShareable(new TJsonReader(MoveTemp(JsonString)));
	}

	virtual ~TJsonReader() = default;

	/** Why the last read failed; empty after a successful one. */
	const FString& GetErrorMessage() const
	{
		return ErrorMessage;
	}

	/** Parses the whole text as one value (what FJsonSerializer::Deserialize calls). */
	bool ReadRootValue(TSharedPtr<FJsonValue>& OutValue)
	{
		ErrorMessage.Empty();
		return UE::Json::Private::ParseDocument(*Content, Content.Len(), OutValue, ErrorMessage);
	}

protected:
	explicit TJsonReader(FString&& InContent)
		: Content(MoveTemp(InContent))
	{
	}

private:
	FString Content;
	FString ErrorMessage;
};

/** Makes readers: TJsonReaderFactory<TCHAR>::Create(Text). */
template<class CharType = TCHAR>
class TJsonReaderFactory
{
public:
	static TSharedRef<TJsonReader<CharType>> Create(const FString& JsonString)
	{
		return TJsonReader<CharType>::Create(JsonString);
	}

	static TSharedRef<TJsonReader<CharType>> Create(FString&& JsonString)
	{
		return TJsonReader<CharType>::Create(MoveTemp(JsonString));
	}
};
