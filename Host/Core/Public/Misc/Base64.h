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
 * Base64 as RFC 4648 defines it: "=" padding to a multiple of four characters and no line
 * breaks. Decoding is strict: any character outside the alphabet (white space included), a
 * length that is not a multiple of four, misplaced padding or padding bits that are not zero
 * make it fail.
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

	/** The bytes a valid text of this length decodes to, given its padding. */
	static uint32 GetDecodedDataSize(const FString& Source)
	{
		return GetDecodedDataSize(*Source, static_cast<uint32>(Source.Len()));
	}

	template<typename CharType>
	static uint32 GetDecodedDataSize(const CharType* Source, uint32 Length)
	{
		uint32 NumBytes = GetMaxDecodedDataSize(Length);
		if (Length >= 4 && Length % 4 == 0)
		{
			NumBytes -= Source[Length - 1] == '=' ? 1 : 0;
			NumBytes -= Source[Length - 2] == '=' ? 1 : 0;
		}
		return NumBytes;
	}

	/** The most bytes a text of NumChars characters can decode to. */
	static uint32 GetMaxDecodedDataSize(uint32 NumChars)
	{
		return (NumChars / 4) * 3;
	}
};
