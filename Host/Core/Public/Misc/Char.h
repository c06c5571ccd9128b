#pragma once

#include "HAL/Platform.h"

/**
 * Character classification and case mapping. Like the engine's, case mapping covers ASCII
 * only, so case-insensitive comparison is exact for ASCII and case-sensitive elsewhere.
 */
template<typename CharType>
struct TChar
{
	static constexpr FORCEINLINE uint32 ToUnsigned(CharType Char)
	{
		if constexpr (sizeof(CharType) == 1)
		{
			return static_cast<uint8>(Char);
		}
		else
		{
			return static_cast<uint32>(Char);
		}
	}

	static constexpr FORCEINLINE CharType ToUpper(CharType Char)
	{
		return IsLower(Char) ? static_cast<CharType>(ToUnsigned(Char) - 32) : Char;
	}

	static constexpr FORCEINLINE CharType ToLower(CharType Char)
	{
		return IsUpper(Char) ? static_cast<CharType>(ToUnsigned(Char) + 32) : Char;
	}

	static constexpr FORCEINLINE bool IsUpper(CharType Char)
	{
		return ToUnsigned(Char) - 'A' < 26u;
	}

	static constexpr FORCEINLINE bool IsLower(CharType Char)
	{
		return ToUnsigned(Char) - 'a' < 26u;
	}

	static constexpr FORCEINLINE bool IsAlpha(CharType Char)
	{
		return IsUpper(Char) || IsLower(Char);
	}

	static constexpr FORCEINLINE bool IsDigit(CharType Char)
	{
		return ToUnsigned(Char) - '0' < 10u;
	}

	static constexpr FORCEINLINE bool IsAlnum(CharType Char)
	{
		return IsAlpha(Char) || IsDigit(Char);
	}

	static constexpr FORCEINLINE bool IsHexDigit(CharType Char)
	{
		return IsDigit(Char) || ToUnsigned(Char) - 'a' < 6u || ToUnsigned(Char) - 'A' < 6u;
	}

	/** Space, tab, line breaks, vertical tab and form feed. */
	static constexpr FORCEINLINE bool IsWhitespace(CharType Char)
	{
		return Char == ' ' || (ToUnsigned(Char) - '\t' < 5u);
	}

	static constexpr FORCEINLINE bool IsLinebreak(CharType Char)
	{
		return Char == '\n' || Char == '\r';
	}

	/** The value of a decimal digit. */
	static constexpr FORCEINLINE int32 ConvertCharDigitToInt(CharType Char)
	{
		return static_cast<int32>(ToUnsigned(Char) - '0');
	}
};

typedef TChar<TCHAR> FChar;
typedef TChar<ANSICHAR> FCharAnsi;
