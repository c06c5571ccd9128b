#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"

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
} // namespace UE::Json::Private

/**
 * The text of one JSON document for FJsonSerializer::Deserialize: a copy of it, or, made with
 * CreateFromView, a view of text that must outlive the reader.
 */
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

	static TSharedRef<TJsonReader> CreateFromView(TStringView<CharType> JsonString)
	{
		return MakeShareable(new TJsonReader(JsonString));
	}

	virtual ~TJsonReader() = default;

	TJsonReader(const TJsonReader&) = delete;
	TJsonReader& operator=(const TJsonReader&) = delete;

	/** Why the last read failed; empty after a successful one. */
	const FString& GetErrorMessage() const
	{
		return ErrorMessage;
	}

	/** Parses the whole text as one value (what FJsonSerializer::Deserialize calls). */
	bool ReadRootValue(TSharedPtr<FJsonValue>& OutValue)
	{
		ErrorMessage.Empty();
		return UE::Json::Private::ParseDocument(Text.GetData(), Text.Len(), OutValue, ErrorMessage);
	}

protected:
	explicit TJsonReader(FString&& InContent)
		: Content(MoveTemp(InContent)), Text(Content)
	{
	}

	explicit TJsonReader(TStringView<CharType> InText)
		: Text(InText)
	{
	}

private:
	FString Content;
	// The text parsed: the reader's own copy, or the caller's text.
	TStringView<CharType> Text;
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

	/** A reader of text owned by the caller, which must outlive the reader; no copy is made. */
	static TSharedRef<TJsonReader<CharType>> CreateFromView(TStringView<CharType> JsonString)
	{
		return TJsonReader<CharType>::CreateFromView(JsonString);
	}
};
