#include "Misc/Guid.h"

#include <cerrno>
#include <sys/random.h>

namespace
{
// Every text form carries the 32 hex digits in the order A, B, C, D; a pattern shows where
// they go ('h') among the literal characters.
struct FGuidPattern
{
	EGuidFormats Format;
	const TCHAR* Pattern;
	bool bLowerCase;
};

constexpr FGuidPattern Patterns[] = {
	{EGuidFormats::Digits, TEXT("hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"), false},
	{EGuidFormats::DigitsLower, TEXT("hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"), true},
	{EGuidFormats::DigitsWithHyphens, TEXT("hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh"), false},
	{EGuidFormats::DigitsWithHyphensLower, TEXT("hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh"), true},
	{EGuidFormats::DigitsWithHyphensInBraces, TEXT("{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}"), false},
	{EGuidFormats::DigitsWithHyphensInParentheses, TEXT("(hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh)"), false},
	{EGuidFormats::HexValuesInBraces, TEXT("{0xhhhhhhhh,0xhhhh,0xhhhh,{0xhh,0xhh,0xhh,0xhh,0xhh,0xhh,0xhh,0xhh}}"), false},
	{EGuidFormats::UniqueObjectGuid, TEXT("hhhhhhhh-hhhhhhhh-hhhhhhhh-hhhhhhhh"), false},
};

const FGuidPattern& FindPattern(EGuidFormats Format)
{
	for (const FGuidPattern& Pattern : Patterns)
	{
		if (Pattern.Format == Format)
		{
			return Pattern;
		}
	}
	return Patterns[0];
}

uint32 HexDigitValue(TCHAR Char)
{
	if (Char >= '0' && Char <= '9')
	{
		return Char - '0';
	}
	if (Char >= 'a' && Char <= 'f')
	{
		return Char - 'a' + 10;
	}
	if (Char >= 'A' && Char <= 'F')
	{
		return Char - 'A' + 10;
	}
	return 16;
}

bool ParsePattern(const FString& Text, const TCHAR* Pattern, FGuid& OutGuid)
{
	if (Text.Len() != FCString::Strlen(Pattern))
	{
		return false;
	}
	uint32 Words[4] = {0, 0, 0, 0};
	int32 NumDigits = 0;
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		if (Pattern[Index] != 'h')
		{
			if (Text[Index] != Pattern[Index])
			{
				return false;
			}
			continue;
		}
		const uint32 Digit = HexDigitValue(Text[Index]);
		if (Digit > 15)
		{
			return false;
		}
		Words[NumDigits / 8] = (Words[NumDigits / 8] << 4) | Digit;
		++NumDigits;
	}
	OutGuid = FGuid(Words[0], Words[1], Words[2], Words[3]);
	return true;
}
} // namespace

FGuid FGuid::NewGuid()
{
	FGuid Guid;
	while (!Guid.IsValid())
	{
		uint32 Words[4];
		uint8* Bytes = reinterpret_cast<uint8*>(Words);
		SIZE_T Filled = 0;
		while (Filled < sizeof(Words))
		{
			const ssize_t Got = getrandom(Bytes + Filled, sizeof(Words) - Filled, 0);
			if (Got > 0)
			{
				Filled += static_cast<SIZE_T>(Got);
			}
			else
			{
				// Only an interruption by a signal is expected here; anything else means no randomness at all.
				check(Got < 0 && errno == EINTR);
			}
		}
		Guid = FGuid(Words[0], Words[1], Words[2], Words[3]);
	}
	return Guid;
}

FString FGuid::ToString(EGuidFormats Format) const
{
	FString Result;
	AppendString(Result, Format);
	return Result;
}

void FGuid::AppendString(FString& Out, EGuidFormats Format) const
{
	const FGuidPattern& Pattern = FindPattern(Format);
	const TCHAR* Digits = Pattern.bLowerCase ? TEXT("0123456789abcdef") : TEXT("0123456789ABCDEF");
	const uint32 Words[4] = {A, B, C, D};
	int32 NumDigits = 0;
	for (const TCHAR* Cursor = Pattern.Pattern; *Cursor; ++Cursor)
	{
		if (*Cursor == 'h')
		{
			const uint32 Shift = 28 - 4 * (NumDigits % 8);
			Out.AppendChar(Digits[(Words[NumDigits / 8] >> Shift) & 0xF]);
			++NumDigits;
		}
		else
		{
			Out.AppendChar(*Cursor);
		}
	}
}

bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	for (const FGuidPattern& Pattern : Patterns)
	{
		if (ParsePattern(GuidString, Pattern.Pattern, OutGuid))
		{
			return true;
		}
	}
	OutGuid = FGuid();
	return false;
}

bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	if (ParsePattern(GuidString, FindPattern(Format).Pattern, OutGuid))
	{
		return true;
	}
	OutGuid = FGuid();
	return false;
}
