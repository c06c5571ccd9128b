#pragma once

#include "HAL/Platform.h"
#include "Misc/Char.h"

/** Whether text comparisons distinguish upper and lower case. */
namespace ESearchCase
{
enum Type
{
	CaseSensitive,
	IgnoreCase
};
}

/** Which end a search starts from. */
namespace ESearchDir
{
enum Type
{
	FromStart,
	FromEnd
};
}

/** C string functions over null-terminated text of one character type. */
template<typename CharType>
struct TCString
{
	static FORCEINLINE int32 Strlen(const CharType* String)
	{
		const CharType* End = String;
		while (*End)
		{
			++End;
		}
		return static_cast<int32>(End - String);
	}

	static int32 Strcmp(const CharType* A, const CharType* B)
	{
		for (;; ++A, ++B)
		{
			const uint32 CharA = TChar<CharType>::ToUnsigned(*A);
			const uint32 CharB = TChar<CharType>::ToUnsigned(*B);
			if (CharA != CharB || CharA == 0)
			{
				return CharA < CharB ? -1 : (CharA > CharB ? 1 : 0);
			}
		}
	}

	static int32 Strncmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++A, ++B)
		{
			const uint32 CharA = TChar<CharType>::ToUnsigned(*A);
			const uint32 CharB = TChar<CharType>::ToUnsigned(*B);
			if (CharA != CharB || CharA == 0)
			{
				return CharA < CharB ? -1 : (CharA > CharB ? 1 : 0);
			}
		}
		return 0;
	}

	/** Compares ignoring ASCII case. */
	static int32 Stricmp(const CharType* A, const CharType* B)
	{
		return Strnicmp(A, B, SIZE_MAX);
	}

	static int32 Strnicmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++A, ++B)
		{
			const uint32 CharA = TChar<CharType>::ToUnsigned(TChar<CharType>::ToLower(*A));
			const uint32 CharB = TChar<CharType>::ToUnsigned(TChar<CharType>::ToLower(*B));
			if (CharA != CharB || CharA == 0)
			{
				return CharA < CharB ? -1 : (CharA > CharB ? 1 : 0);
			}
		}
		return 0;
	}

	/** Parses a leading decimal integer after optional white space and sign; 0 when there is none. Overflow saturates. */
	static int64 Atoi64(const CharType* String)
	{
		return Strtoi64(String, nullptr, 10);
	}

	static int32 Atoi(const CharType* String)
	{
		const int64 Value = Atoi64(String);
		return Value > INT32_MAX ? INT32_MAX : (Value < INT32_MIN ? INT32_MIN : static_cast<int32>(Value));
	}

	static int32 Strtoi(const CharType* String, CharType** End, int32 Base)
	{
		const int64 Value = Strtoi64(String, End, Base);
		return Value > INT32_MAX ? INT32_MAX : (Value < INT32_MIN ? INT32_MIN : static_cast<int32>(Value));
	}

	/** Like strtoll: Base 2 to 36, or 0 to accept a 0x or 0 prefix; End receives the first unparsed character. */
	static int64 Strtoi64(const CharType* String, CharType** End, int32 Base);

	/** Parses a leading decimal floating-point number, independent of the C locale; 0 when there is none. */
	static double Atod(const CharType* String);

	static float Atof(const CharType* String)
	{
		return static_cast<float>(Atod(String));
	}

	/** True for "true", "yes" and "on" in any case, otherwise whether the text parses as a non-zero integer. */
	static bool ToBool(const CharType* String)
	{
		return Stricmp(String, TrueText) == 0 || Stricmp(String, YesText) == 0 || Stricmp(String, OnText) == 0 || Atoi(String) != 0;
	}

	/** The first occurrence of Find in String, or null. */
	static const CharType* Strstr(const CharType* String, const CharType* Find)
	{
		const int32 FindLength = Strlen(Find);
		for (; *String; ++String)
		{
			if (Strncmp(String, Find, FindLength) == 0)
			{
				return String;
			}
		}
		return FindLength == 0 ? String : nullptr;
	}

private:
	static constexpr CharType TrueText[] = {'t', 'r', 'u', 'e', 0};
	static constexpr CharType YesText[] = {'y', 'e', 's', 0};
	static constexpr CharType OnText[] = {'o', 'n', 0};
};

typedef TCString<TCHAR> FCString;
typedef TCString<ANSICHAR> FCStringAnsi;

extern template struct TCString<TCHAR>;
extern template struct TCString<ANSICHAR>;
