#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

/** The Base64 alphabet: Standard is RFC 4648's table 1 ("+/"), UrlSafe its table 2 ("-_"). */
enum class EBase64Mode : uint8
{
	Standard,
	UrlSafe
};

/**
 * Base64 as RFC 4648 defines it. Encoding pads with "=" to a multiple of four characters and writes
 * no line breaks. Decoding is lenient, as the engine's: trailing "=" are dropped, text without
 * padding is accepted, and the bits past the last whole byte are ignored; it fails only when one
 * character is left over after the groups of four, or on a character outside the alphabet (white
 * space and a "=" before the end included).
 */
struct CORE_API FBase64
{
	static FString Encode(const TArray<uint8>& Source, EBase64Mode Mode = EBase64Mode::Standard);

	/** Encodes the UTF-8 form of the text. */
	static FString Encode(const FString& Source, EBase64Mode Mode = EBase64Mode::Standard);

	static FString Encode(const uint8* Source, uint32 Length, EBase64Mode Mode = EBase64Mode::Standard);

	/** Writes GetEncodedDataSize(Length) characters, without a terminator; returns their number. */
	template<typename CharType>
	static uint32 Encode(const uint8* Source, uint32 Length, CharType* Dest, EBase64Mode Mode = EBase64Mode::Standard);

	/** Replaces OutDest with the decoded bytes; on failure returns false and empties OutDest. */
	static bool Decode(const FString& Source, TArray<uint8>& OutDest, EBase64Mode Mode = EBase64Mode::Standard);

	/** Decodes to bytes and reads them as UTF-8 text. */
	static bool Decode(const FString& Source, FString& OutDest, EBase64Mode Mode = EBase64Mode::Standard);

	/** Writes GetDecodedDataSize(Source, Length) bytes to Dest. */
	template<typename CharType>
	static bool Decode(const CharType* Source, uint32 Length, uint8* Dest, EBase64Mode Mode = EBase64Mode::Standard);

	static uint32 GetEncodedDataSize(uint32 NumBytes)
	{
		return ((NumBytes + 2) / 3) * 4;
	}

	/** The bytes a valid text decodes to, padded or not. */
	static uint32 GetDecodedDataSize(const FString& Source)
	{
		return GetDecodedDataSize(*Source, static_cast<uint32>(Source.Len()));
	}

	template<typename CharType>
	static uint32 GetDecodedDataSize(const CharType* Source, uint32 Length)
	{
		while (Length > 0 && Source[Length - 1] == '=')
		{
			--Length;
		}
		const uint32 NumLeft = Length % 4;
		return (Length / 4) * 3 + (NumLeft > 1 ? NumLeft - 1 : 0);
	}

	/** The most bytes a text of NumChars characters can decode to. */
	static uint32 GetMaxDecodedDataSize(uint32 NumChars)
	{
		return ((NumChars + 3) / 4) * 3;
	}
};
