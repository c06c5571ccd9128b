#include "Misc/CString.h"

#include <charconv>
#include <cstdlib>

template<typename CharType>
int64 TCString<CharType>::Strtoi64(const CharType* String, CharType** End, int32 Base)
{
	using FCharType = TChar<CharType>;
	const CharType* Cursor = String;
	while (FCharType::IsWhitespace(*Cursor))
	{
		++Cursor;
	}
	bool bNegative = false;
	if (*Cursor == '+' || *Cursor == '-')
	{
		bNegative = *Cursor == '-';
		++Cursor;
	}
	const bool bHexPrefix = Cursor[0] == '0' && (Cursor[1] == 'x' || Cursor[1] == 'X') && FCharType::IsHexDigit(Cursor[2]);
	if ((Base == 0 || Base == 16) && bHexPrefix)
	{
		Base = 16;
		Cursor += 2;
	}
	else if (Base == 0)
	{
		Base = Cursor[0] == '0' ? 8 : 10;
	}

	const CharType* DigitsStart = Cursor;
	uint64 Magnitude = 0;
	bool bOverflow = false;
	for (;; ++Cursor)
	{
		const uint32 Char = FCharType::ToUnsigned(*Cursor);
		uint32 Digit = 36;
		if (FCharType::IsDigit(*Cursor))
		{
			Digit = Char - '0';
		}
		else if (FCharType::IsAlpha(*Cursor))
		{
			Digit = FCharType::ToUnsigned(FCharType::ToLower(*Cursor)) - 'a' + 10;
		}
		if (Digit >= static_cast<uint32>(Base))
		{
			break;
		}
		if (Magnitude > (UINT64_MAX - Digit) / static_cast<uint64>(Base))
		{
			bOverflow = true;
		}
		else
		{
			Magnitude = Magnitude * static_cast<uint64>(Base) + Digit;
		}
	}
	if (End)
	{
		*End = const_cast<CharType*>(Cursor == DigitsStart ? String : Cursor);
	}

	const uint64 Limit = bNegative ? static_cast<uint64>(INT64_MAX) + 1 : static_cast<uint64>(INT64_MAX);
	if (bOverflow || Magnitude > Limit)
	{
		return bNegative ? INT64_MIN : INT64_MAX;
	}
	return bNegative ? static_cast<int64>(0 - Magnitude) : static_cast<int64>(Magnitude);
}

template<typename CharType>
double TCString<CharType>::Atod(const CharType* String)
{
	using FCharType = TChar<CharType>;
	while (FCharType::IsWhitespace(*String))
	{
		++String;
	}
	if (*String == '+')
	{
		++String;
	}

	// std::from_chars is locale-independent; it wants narrow text, so the number's characters are copied.
	char Narrow[512];
	int32 Length = 0;
	for (; Length + 1 < static_cast<int32>(sizeof(Narrow)) && String[Length] != 0 && FCharType::ToUnsigned(String[Length]) < 0x80; ++Length)
	{
		Narrow[Length] = static_cast<char>(String[Length]);
	}
	Narrow[Length] = 0;
	double Value = 0.0;
	const std::from_chars_result Result = std::from_chars(Narrow, Narrow + Length, Value);
	if (Result.ec == std::errc::result_out_of_range)
	{
		// strtod saturates overflow to infinity and underflow to zero, as callers of Atof expect.
		return std::strtod(Narrow, nullptr);
	}
	return Result.ec == std::errc() ? Value : 0.0;
}

template struct TCString<TCHAR>;
template struct TCString<ANSICHAR>;
