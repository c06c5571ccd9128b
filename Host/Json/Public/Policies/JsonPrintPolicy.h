#pragma once

#include "CoreMinimal.h"

namespace UE::Json::Private
{
/** Appends "%g" of the value, the float form of the JSON writer. */
JSON_API void AppendFloat(FString& Out, float Value);
/** Appends the shortest text that reads back as the same double. */
JSON_API void AppendDouble(FString& Out, double Value);
/** Appends an integer in decimal. */
JSON_API void AppendInteger(FString& Out, int64 Value);
JSON_API void AppendUnsigned(FString& Out, uint64 Value);
} // namespace UE::Json::Private

/**
 * How a JSON writer lays its text out. The base writes the tokens; the derived policies decide on
 * line breaks, indentation and spaces. The stream is the writer's text buffer.
 */
template<class CharType>
struct TJsonPrintPolicy
{
	static void WriteChar(FString* Stream, CharType Char)
	{
		Stream->AppendChar(Char);
	}

	static void WriteString(FString* Stream, const FString& String)
	{
		Stream->Append(String);
	}

	static void WriteFloat(FString* Stream, float Value)
	{
		UE::Json::Private::AppendFloat(*Stream, Value);
	}

	static void WriteDouble(FString* Stream, double Value)
	{
		UE::Json::Private::AppendDouble(*Stream, Value);
	}
};
