#include "Policies/JsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"
#include "JsonTextScan.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace UE::Json::Private
{
namespace
{
void AppendAscii(FString& Out, const char* Text, int32 Length)
{
	for (int32 Index = 0; Index < Length; ++Index)
	{
		Out.AppendChar(TCHAR(Text[Index]));
	}
}

void AppendEscape(FString& Out, TCHAR Char)
{
	static constexpr char HexDigits[] = "0123456789abcdef";
	Out.AppendChar(TCHAR('\\'));
	switch (Char)
	{
		case TCHAR('"'):
			Out.AppendChar(TCHAR('"'));
			break;
		case TCHAR('\\'):
			Out.AppendChar(TCHAR('\\'));
			break;
		case TCHAR('\b'):
			Out.AppendChar(TCHAR('b'));
			break;
		case TCHAR('\f'):
			Out.AppendChar(TCHAR('f'));
			break;
		case TCHAR('\n'):
			Out.AppendChar(TCHAR('n'));
			break;
		case TCHAR('\r'):
			Out.AppendChar(TCHAR('r'));
			break;
		case TCHAR('\t'):
			Out.AppendChar(TCHAR('t'));
			break;
		default:
			Out.AppendChar(TCHAR('u'));
			Out.AppendChar(TCHAR('0'));
			Out.AppendChar(TCHAR('0'));
			Out.AppendChar(TCHAR(HexDigits[(Char >> 4) & 0xF]));
			Out.AppendChar(TCHAR(HexDigits[Char & 0xF]));
			break;
	}
}
} // namespace

void AppendQuotedString(FString& Out, const TCHAR* Value, int32 Length)
{
	Out.Reserve(Out.Len() + Length + 2);
	Out.AppendChar(TCHAR('"'));
	const TCHAR* Cursor = Value;
	const TCHAR* const End = Value + Length;
	while (Cursor < End)
	{
		const TCHAR* const Special = FindStringSpecial(Cursor, End);
		Out.AppendChars(Cursor, int32(Special - Cursor));
		if (Special == End)
		{
			break;
		}
		AppendEscape(Out, *Special);
		Cursor = Special + 1;
	}
	Out.AppendChar(TCHAR('"'));
}

void AppendFloat(FString& Out, float Value)
{
	if (!std::isfinite(Value))
	{
		// JSON has no text for these; null keeps the document valid.
		Out += TEXT("null");
		return;
	}
	char Text[32];
	const int32 Length = std::snprintf(Text, sizeof(Text), "%g", double(Value));
	AppendAscii(Out, Text, Length);
}

void AppendDouble(FString& Out, double Value)
{
	if (!std::isfinite(Value))
	{
		Out += TEXT("null");
		return;
	}
	// The shortest text that reads back as the same double: 0.1 stays 0.1, 1000.0 is 1000.
	char Text[32];
	const std::to_chars_result Result = std::to_chars(Text, Text + sizeof(Text), Value);
	AppendAscii(Out, Text, int32(Result.ptr - Text));
}

void AppendInteger(FString& Out, int64 Value)
{
	char Text[24];
	const std::to_chars_result Result = std::to_chars(Text, Text + sizeof(Text), Value);
	AppendAscii(Out, Text, int32(Result.ptr - Text));
}

void AppendUnsigned(FString& Out, uint64 Value)
{
	char Text[24];
	const std::to_chars_result Result = std::to_chars(Text, Text + sizeof(Text), Value);
	AppendAscii(Out, Text, int32(Result.ptr - Text));
}
} // namespace UE::Json::Private
