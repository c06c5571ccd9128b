#include "Serialization/JsonReader.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "JsonTextScan.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace UE::Json::Private
{
namespace
{
constexpr int32 MaxDepth = 512;

/** Recursive descent over the text, one value at a time; the first fault ends the parse. */
class FJsonParser
{
public:
	FJsonParser(const TCHAR* InText, int32 InLength, FString& InError)
		: Begin(InText), Cursor(InText), End(InText + InLength), Error(InError)
	{
	}

	bool ParseDocument(TSharedPtr<FJsonValue>& OutValue)
	{
		SkipWhitespace();
		if (!ParseValue(OutValue, 0))
		{
			return false;
		}
		SkipWhitespace();
		return Cursor == End || Fail(TEXT("text after the root value"));
	}

private:
	bool Fail(const TCHAR* What)
	{
		if (Error.IsEmpty())
		{
			Error = FString::Printf(TEXT("Invalid JSON at offset %d: %s"), int32(Cursor - Begin), What);
		}
		return false;
	}

	void SkipWhitespace()
	{
		while (Cursor < End && (*Cursor == TCHAR(' ') || *Cursor == TCHAR('\n') || *Cursor == TCHAR('\r') || *Cursor == TCHAR('\t')))
		{
			++Cursor;
		}
	}

	bool ParseValue(TSharedPtr<FJsonValue>& OutValue, int32 Depth)
	{
		if (Cursor == End)
		{
			return Fail(TEXT("a value was expected"));
		}
		switch (*Cursor)
		{
			case TCHAR('{'):
				return ParseObject(OutValue, Depth + 1);
			case TCHAR('['):
				return ParseArray(OutValue, Depth + 1);
			case TCHAR('"'):
			{
				FString Text;
				if (!ParseString(Text))
				{
					return false;
				}
				OutValue = MakeShared<FJsonValueString>(MoveTemp(Text));
				return true;
			}
			case TCHAR('t'):
				return ParseLiteral(TEXT("true"), 4, OutValue);
			case TCHAR('f'):
				return ParseLiteral(TEXT("false"), 5, OutValue);
			case TCHAR('n'):
				return ParseLiteral(TEXT("null"), 4, OutValue);
			default:
			{
				double Number = 0.0;
				if (!ParseNumber(Number))
				{
					return false;
				}
				OutValue = MakeShared<FJsonValueNumber>(Number);
				return true;
			}
		}
	}

	bool ParseObject(TSharedPtr<FJsonValue>& OutValue, int32 Depth)
	{
		if (Depth > MaxDepth)
		{
			return Fail(TEXT("nesting too deep"));
		}
		++Cursor;
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		SkipWhitespace();
		if (Cursor < End && *Cursor == TCHAR('}'))
		{
			++Cursor;
			OutValue = MakeShared<FJsonValueObject>(MoveTemp(Object));
			return true;
		}
		for (;;)
		{
			SkipWhitespace();
			if (Cursor == End || *Cursor != TCHAR('"'))
			{
				return Fail(TEXT("a key was expected"));
			}
			FString Key;
			if (!ParseString(Key))
			{
				return false;
			}
			SkipWhitespace();
			if (Cursor == End || *Cursor != TCHAR(':'))
			{
				return Fail(TEXT("':' was expected"));
			}
			++Cursor;
			SkipWhitespace();
			TSharedPtr<FJsonValue> Member;
			if (!ParseValue(Member, Depth))
			{
				return false;
			}
			Object->Values.Add(MoveTemp(Key), MoveTemp(Member));
			SkipWhitespace();
			if (Cursor < End && *Cursor == TCHAR(','))
			{
				++Cursor;
				continue;
			}
			if (Cursor < End && *Cursor == TCHAR('}'))
			{
				++Cursor;
				OutValue = MakeShared<FJsonValueObject>(MoveTemp(Object));
				return true;
			}
			return Fail(TEXT("',' or '}' was expected"));
		}
	}

	bool ParseArray(TSharedPtr<FJsonValue>& OutValue, int32 Depth)
	{
		if (Depth > MaxDepth)
		{
			return Fail(TEXT("nesting too deep"));
		}
		++Cursor;
		TArray<TSharedPtr<FJsonValue>> Elements;
		SkipWhitespace();
		if (Cursor < End && *Cursor == TCHAR(']'))
		{
			++Cursor;
			OutValue = MakeShared<FJsonValueArray>(MoveTemp(Elements));
			return true;
		}
		for (;;)
		{
			SkipWhitespace();
			TSharedPtr<FJsonValue> Element;
			if (!ParseValue(Element, Depth))
			{
				return false;
			}
			Elements.Add(MoveTemp(Element));
			SkipWhitespace();
			if (Cursor < End && *Cursor == TCHAR(','))
			{
				++Cursor;
				continue;
			}
			if (Cursor < End && *Cursor == TCHAR(']'))
			{
				++Cursor;
				OutValue = MakeShared<FJsonValueArray>(MoveTemp(Elements));
				return true;
			}
			return Fail(TEXT("',' or ']' was expected"));
		}
	}

	bool ParseLiteral(const TCHAR* Literal, int32 Length, TSharedPtr<FJsonValue>& OutValue)
	{
		if (End - Cursor < Length)
		{
			return Fail(TEXT("unknown literal"));
		}
		for (int32 Index = 0; Index < Length; ++Index)
		{
			if (Cursor[Index] != Literal[Index])
			{
				return Fail(TEXT("unknown literal"));
			}
		}
		Cursor += Length;
		if (Literal[0] == TCHAR('n'))
		{
			OutValue = MakeShared<FJsonValueNull>();
		}
		else
		{
			OutValue = MakeShared<FJsonValueBoolean>(Literal[0] == TCHAR('t'));
		}
		return true;
	}

	static bool IsDigit(TCHAR Char)
	{
		return Char >= TCHAR('0') && Char <= TCHAR('9');
	}

	void SkipDigits()
	{
		while (Cursor < End && IsDigit(*Cursor))
		{
			++Cursor;
		}
	}

	// The JSON number grammar, checked strictly; the text is then converted by the C++ library.
	bool ParseNumber(double& OutNumber)
	{
		const TCHAR* const Start = Cursor;
		if (Cursor < End && *Cursor == TCHAR('-'))
		{
			++Cursor;
		}
		if (Cursor == End || !IsDigit(*Cursor))
		{
			Cursor = Start;
			return Fail(TEXT("unexpected character"));
		}
		if (*Cursor == TCHAR('0'))
		{
			++Cursor;
		}
		else
		{
			SkipDigits();
		}
		if (Cursor < End && *Cursor == TCHAR('.'))
		{
			++Cursor;
			if (Cursor == End || !IsDigit(*Cursor))
			{
				return Fail(TEXT("a digit was expected"));
			}
			SkipDigits();
		}
		if (Cursor < End && (*Cursor == TCHAR('e') || *Cursor == TCHAR('E')))
		{
			++Cursor;
			if (Cursor < End && (*Cursor == TCHAR('+') || *Cursor == TCHAR('-')))
			{
				++Cursor;
			}
			if (Cursor == End || !IsDigit(*Cursor))
			{
				return Fail(TEXT("a digit was expected"));
			}
			SkipDigits();
		}

		const int32 Length = int32(Cursor - Start);
		std::string Narrow(size_t(Length), '\0');
		for (int32 Index = 0; Index < Length; ++Index)
		{
			Narrow[size_t(Index)] = char(Start[Index]);
		}
		const std::from_chars_result Result = std::from_chars(Narrow.data(), Narrow.data() + Narrow.size(), OutNumber);
		if (Result.ec == std::errc::result_out_of_range)
		{
			// Beyond the range of a double: from_chars leaves the value alone, strtod gives
			// infinity or zero, which is what a reader of such a number gets.
			OutNumber = std::strtod(Narrow.c_str(), nullptr);
		}
		return true;
	}

	static int32 HexValue(TCHAR Char)
	{
		if (Char >= TCHAR('0') && Char <= TCHAR('9'))
		{
			return Char - TCHAR('0');
		}
		if (Char >= TCHAR('a') && Char <= TCHAR('f'))
		{
			return Char - TCHAR('a') + 10;
		}
		if (Char >= TCHAR('A') && Char <= TCHAR('F'))
		{
			return Char - TCHAR('A') + 10;
		}
		return -1;
	}

	bool ParseEscape(FString& Out)
	{
		// The cursor is on the backslash.
		if (End - Cursor < 2)
		{
			return Fail(TEXT("unterminated string"));
		}
		const TCHAR Kind = Cursor[1];
		Cursor += 2;
		switch (Kind)
		{
			case TCHAR('"'):
			case TCHAR('\\'):
			case TCHAR('/'):
				Out.AppendChar(Kind);
				return true;
			case TCHAR('b'):
				Out.AppendChar(TCHAR('\b'));
				return true;
			case TCHAR('f'):
				Out.AppendChar(TCHAR('\f'));
				return true;
			case TCHAR('n'):
				Out.AppendChar(TCHAR('\n'));
				return true;
			case TCHAR('r'):
				Out.AppendChar(TCHAR('\r'));
				return true;
			case TCHAR('t'):
				Out.AppendChar(TCHAR('\t'));
				return true;
			case TCHAR('u'):
			{
				if (End - Cursor < 4)
				{
					return Fail(TEXT("four hex digits were expected"));
				}
				int32 Unit = 0;
				for (int32 Index = 0; Index < 4; ++Index)
				{
					const int32 Digit = HexValue(Cursor[Index]);
					if (Digit < 0)
					{
						return Fail(TEXT("four hex digits were expected"));
					}
					Unit = Unit * 16 + Digit;
				}
				Cursor += 4;
				// Text is UTF-16, so a surrogate pair written as two escapes is stored as the two
				// units it names.
				Out.AppendChar(TCHAR(Unit));
				return true;
			}
			default:
				Cursor -= 1;
				return Fail(TEXT("unknown escape"));
		}
	}

	bool ParseString(FString& Out)
	{
		// The cursor is on the opening quote.
		++Cursor;
		const TCHAR* RunStart = Cursor;
		for (;;)
		{
			Cursor = FindStringSpecial(Cursor, End);
			if (Cursor == End)
			{
				return Fail(TEXT("unterminated string"));
			}
			const TCHAR Char = *Cursor;
			if (Char < 0x20)
			{
				return Fail(TEXT("control character in a string"));
			}
			if (Out.IsEmpty() && Char == TCHAR('"'))
			{
				// The usual case, a string without escapes: one allocation of the right size.
				Out = FString(int32(Cursor - RunStart), RunStart);
			}
			else
			{
				Out.AppendChars(RunStart, int32(Cursor - RunStart));
			}
			if (Char == TCHAR('"'))
			{
				++Cursor;
				return true;
			}
			if (!ParseEscape(Out))
			{
				return false;
			}
			RunStart = Cursor;
		}
	}

	const TCHAR* const Begin;
	const TCHAR* Cursor;
	const TCHAR* const End;
	FString& Error;
};
} // namespace

bool ParseDocument(const TCHAR* Text, int32 Length, TSharedPtr<FJsonValue>& OutValue, FString& OutError)
{
	FJsonParser Parser(Text, Length, OutError);
	TSharedPtr<FJsonValue> Value;
	if (!Parser.ParseDocument(Value))
	{
		return false;
	}
	OutValue = MoveTemp(Value);
	return true;
}
} // namespace UE::Json::Private
