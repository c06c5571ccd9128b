#include "WireJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace VocalithTest
{
namespace
{
void AppendUtf8(std::string& Out, uint32_t CodePoint)
{
	if (CodePoint < 0x80)
	{
		Out += static_cast<char>(CodePoint);
	}
	else if (CodePoint < 0x800)
	{
		Out += static_cast<char>(0xC0 | (CodePoint >> 6));
		Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
	}
	else if (CodePoint < 0x10000)
	{
		Out += static_cast<char>(0xE0 | (CodePoint >> 12));
		Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
	}
	else
	{
		Out += static_cast<char>(0xF0 | (CodePoint >> 18));
		Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
		Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
	}
}

// Decodes one UTF-8 sequence at Text[Index]; malformed bytes come out as U+FFFD, one byte each,
// which is what Python's "replace" error handler would leave.
uint32_t NextCodePoint(std::string_view Text, size_t& Index)
{
	const unsigned char Lead = static_cast<unsigned char>(Text[Index]);
	const int Length = Lead < 0x80 ? 1 : (Lead >> 5) == 0x6 ? 2
	                                 : (Lead >> 4) == 0xE   ? 3
	                                 : (Lead >> 3) == 0x1E  ? 4
	                                                        : 0;
	if (Length == 0 || Index + Length > Text.size())
	{
		++Index;
		return 0xFFFD;
	}
	uint32_t CodePoint = Length == 1 ? Lead : Lead & (0x7F >> Length);
	for (int Offset = 1; Offset < Length; ++Offset)
	{
		const unsigned char Next = static_cast<unsigned char>(Text[Index + Offset]);
		if ((Next & 0xC0) != 0x80)
		{
			++Index;
			return 0xFFFD;
		}
		CodePoint = (CodePoint << 6) | (Next & 0x3F);
	}
	Index += Length;
	return CodePoint;
}

void AppendEscape(std::string& Out, uint32_t Unit)
{
	// Room for any 32-bit value, although only UTF-16 units come here: GCC cannot tell.
	char Hex[16];
	std::snprintf(Hex, sizeof(Hex), "\\u%04x", Unit);
	Out += Hex;
}

// Python's float repr: the shortest text that reads back to the same value, always with a
// fraction or an exponent.
std::string FormatNumber(double Value)
{
	if (!std::isfinite(Value))
	{
		return std::isnan(Value) ? "NaN" : (Value > 0 ? "Infinity" : "-Infinity");
	}
	char Buffer[32];
	const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
	std::string Text(Buffer, Result.ptr);
	if (Text.find_first_of(".e") == std::string::npos)
	{
		Text += ".0";
	}
	return Text;
}
} // namespace

std::string QuoteJson(std::string_view Text, EJsonStyle Style)
{
	std::string Out = "\"";
	for (size_t Index = 0; Index < Text.size();)
	{
		const unsigned char Byte = static_cast<unsigned char>(Text[Index]);
		switch (Byte)
		{
			case '"':
				Out += "\\\"";
				++Index;
				continue;
			case '\\':
				Out += "\\\\";
				++Index;
				continue;
			case '\n':
				Out += "\\n";
				++Index;
				continue;
			case '\r':
				Out += "\\r";
				++Index;
				continue;
			case '\t':
				Out += "\\t";
				++Index;
				continue;
			case '\b':
				Out += "\\b";
				++Index;
				continue;
			case '\f':
				Out += "\\f";
				++Index;
				continue;
			default:
				break;
		}
		if (Byte < 0x20)
		{
			AppendEscape(Out, Byte);
			++Index;
		}
		else if (Byte < 0x80 || Style == EJsonStyle::Compact)
		{
			Out += static_cast<char>(Byte);
			++Index;
		}
		else
		{
			const uint32_t CodePoint = NextCodePoint(Text, Index);
			if (CodePoint >= 0x10000)
			{
				AppendEscape(Out, 0xD800 + ((CodePoint - 0x10000) >> 10));
				AppendEscape(Out, 0xDC00 + ((CodePoint - 0x10000) & 0x3FF));
			}
			else
			{
				AppendEscape(Out, CodePoint);
			}
		}
	}
	Out += '"';
	return Out;
}

FWireJson::FWireJson(bool bInValue)
	: Type(EType::Bool), bBool(bInValue)
{
}

FWireJson::FWireJson(int InValue)
	: Type(EType::Integer), Integer(InValue)
{
}

FWireJson::FWireJson(int64_t InValue)
	: Type(EType::Integer), Integer(InValue)
{
}

FWireJson::FWireJson(double InValue)
	: Type(EType::Number), Number(InValue)
{
}

FWireJson::FWireJson(const char* InValue)
	: Type(EType::String), String(InValue)
{
}

FWireJson::FWireJson(std::string InValue)
	: Type(EType::String), String(std::move(InValue))
{
}

FWireJson::FWireJson(std::string_view InValue)
	: Type(EType::String), String(InValue)
{
}

FWireJson FWireJson::Object(std::initializer_list<std::pair<std::string, FWireJson>> InPairs)
{
	FWireJson Result;
	Result.Type = EType::Object;
	for (const auto& Pair : InPairs)
	{
		Result.Set(Pair.first, Pair.second);
	}
	return Result;
}

FWireJson FWireJson::Array(std::initializer_list<FWireJson> InItems)
{
	return Array(std::vector<FWireJson>(InItems));
}

FWireJson FWireJson::Array(std::vector<FWireJson> InItems)
{
	FWireJson Result;
	Result.Type = EType::Array;
	Result.Items = std::move(InItems);
	return Result;
}

FWireJson& FWireJson::Set(std::string Key, FWireJson Value)
{
	if (Type == EType::Null)
	{
		Type = EType::Object;
	}
	Keys.push_back(std::move(Key));
	Items.push_back(std::move(Value));
	return *this;
}

FWireJson& FWireJson::Push(FWireJson Value)
{
	if (Type == EType::Null)
	{
		Type = EType::Array;
	}
	Items.push_back(std::move(Value));
	return *this;
}

const FWireJson* FWireJson::Find(std::string_view Key) const
{
	if (Type != EType::Object)
	{
		return nullptr;
	}
	for (size_t Index = 0; Index < Keys.size(); ++Index)
	{
		if (Keys[Index] == Key)
		{
			return &Items[Index];
		}
	}
	return nullptr;
}

std::string FWireJson::GetString(std::string_view Key) const
{
	const FWireJson* Value = Find(Key);
	return Value && Value->IsString() ? Value->String : std::string();
}

std::string FWireJson::Write(EJsonStyle Style) const
{
	std::string Out;
	WriteTo(Out, Style);
	return Out;
}

void FWireJson::WriteTo(std::string& Out, EJsonStyle Style) const
{
	const char* const ItemSeparator = Style == EJsonStyle::Spaced ? ", " : ",";
	const char* const KeySeparator = Style == EJsonStyle::Spaced ? ": " : ":";
	switch (Type)
	{
		case EType::Null:
			Out += "null";
			break;
		case EType::Bool:
			Out += bBool ? "true" : "false";
			break;
		case EType::Integer:
			Out += std::to_string(Integer);
			break;
		case EType::Number:
			Out += FormatNumber(Number);
			break;
		case EType::String:
			Out += QuoteJson(String, Style);
			break;
		case EType::Array:
			Out += '[';
			for (size_t Index = 0; Index < Items.size(); ++Index)
			{
				Out += Index > 0 ? ItemSeparator : "";
				Items[Index].WriteTo(Out, Style);
			}
			Out += ']';
			break;
		case EType::Object:
			Out += '{';
			for (size_t Index = 0; Index < Items.size(); ++Index)
			{
				Out += Index > 0 ? ItemSeparator : "";
				Out += QuoteJson(Keys[Index], Style);
				Out += KeySeparator;
				Items[Index].WriteTo(Out, Style);
			}
			Out += '}';
			break;
	}
}

/** Recursive-descent reader over one text; every Read* returns false on malformed input. */
class FWireJsonParser
{
public:
	explicit FWireJsonParser(std::string_view InText)
		: Text(InText)
	{
	}

	std::optional<FWireJson> ParseDocument()
	{
		FWireJson Value;
		if (!ReadValue(Value, 0))
		{
			return std::nullopt;
		}
		SkipSpace();
		if (Position != Text.size())
		{
			return std::nullopt;
		}
		return Value;
	}

private:
	static constexpr int MaxDepth = 256;

	void SkipSpace()
	{
		while (Position < Text.size() && (Text[Position] == ' ' || Text[Position] == '\t' || Text[Position] == '\n' || Text[Position] == '\r'))
		{
			++Position;
		}
	}

	bool Consume(std::string_view Literal)
	{
		if (Text.substr(Position, Literal.size()) != Literal)
		{
			return false;
		}
		Position += Literal.size();
		return true;
	}

	bool ReadValue(FWireJson& Out, int Depth)
	{
		SkipSpace();
		if (Position >= Text.size() || Depth > MaxDepth)
		{
			return false;
		}
		switch (Text[Position])
		{
			case '{':
				return ReadObject(Out, Depth);
			case '[':
				return ReadArray(Out, Depth);
			case '"':
				Out.Type = FWireJson::EType::String;
				return ReadString(Out.String);
			case 't':
				Out = FWireJson(true);
				return Consume("true");
			case 'f':
				Out = FWireJson(false);
				return Consume("false");
			case 'n':
				Out = FWireJson();
				return Consume("null");
			default:
				return ReadNumber(Out);
		}
	}

	bool ReadObject(FWireJson& Out, int Depth)
	{
		Out.Type = FWireJson::EType::Object;
		++Position;
		SkipSpace();
		if (Consume("}"))
		{
			return true;
		}
		while (true)
		{
			SkipSpace();
			std::string Key;
			FWireJson Value;
			if (!ReadString(Key))
			{
				return false;
			}
			SkipSpace();
			if (!Consume(":") || !ReadValue(Value, Depth + 1))
			{
				return false;
			}
			Out.Set(std::move(Key), std::move(Value));
			SkipSpace();
			if (Consume("}"))
			{
				return true;
			}
			if (!Consume(","))
			{
				return false;
			}
		}
	}

	bool ReadArray(FWireJson& Out, int Depth)
	{
		Out.Type = FWireJson::EType::Array;
		++Position;
		SkipSpace();
		if (Consume("]"))
		{
			return true;
		}
		while (true)
		{
			FWireJson Value;
			if (!ReadValue(Value, Depth + 1))
			{
				return false;
			}
			Out.Items.push_back(std::move(Value));
			SkipSpace();
			if (Consume("]"))
			{
				return true;
			}
			if (!Consume(","))
			{
				return false;
			}
		}
	}

	bool ReadHexUnit(uint32_t& Out)
	{
		if (Position + 4 > Text.size())
		{
			return false;
		}
		const auto Result = std::from_chars(Text.data() + Position, Text.data() + Position + 4, Out, 16);
		if (Result.ptr != Text.data() + Position + 4)
		{
			return false;
		}
		Position += 4;
		return true;
	}

	bool ReadString(std::string& Out)
	{
		if (!Consume("\""))
		{
			return false;
		}
		while (Position < Text.size())
		{
			const char Character = Text[Position++];
			if (Character == '"')
			{
				return true;
			}
			if (static_cast<unsigned char>(Character) < 0x20)
			{
				return false;
			}
			if (Character != '\\')
			{
				Out += Character;
				continue;
			}
			if (Position >= Text.size())
			{
				return false;
			}
			const char Escape = Text[Position++];
			switch (Escape)
			{
				case '"':
					Out += '"';
					break;
				case '\\':
					Out += '\\';
					break;
				case '/':
					Out += '/';
					break;
				case 'b':
					Out += '\b';
					break;
				case 'f':
					Out += '\f';
					break;
				case 'n':
					Out += '\n';
					break;
				case 'r':
					Out += '\r';
					break;
				case 't':
					Out += '\t';
					break;
				case 'u':
				{
					uint32_t Unit = 0;
					if (!ReadHexUnit(Unit))
					{
						return false;
					}
					uint32_t Low = 0;
					if (Unit >= 0xD800 && Unit < 0xDC00 && Consume("\\u") && ReadHexUnit(Low) && Low >= 0xDC00 && Low < 0xE000)
					{
						Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00);
					}
					else if (Unit >= 0xD800 && Unit < 0xE000)
					{
						// A lone surrogate cannot be written as UTF-8.
						Unit = 0xFFFD;
					}
					AppendUtf8(Out, Unit);
					break;
				}
				default:
					return false;
			}
		}
		return false;
	}

	bool ReadNumber(FWireJson& Out)
	{
		const size_t Start = Position;
		if (Position < Text.size() && Text[Position] == '-')
		{
			++Position;
		}
		bool bFraction = false;
		while (Position < Text.size())
		{
			const char Character = Text[Position];
			if (Character == '.' || Character == 'e' || Character == 'E' || ((Character == '+' || Character == '-') && bFraction))
			{
				bFraction = true;
			}
			else if (Character < '0' || Character > '9')
			{
				break;
			}
			++Position;
		}
		const char* const First = Text.data() + Start;
		const char* const Last = Text.data() + Position;
		if (!bFraction)
		{
			int64_t Integer = 0;
			const auto Result = std::from_chars(First, Last, Integer);
			if (Result.ptr == Last && Result.ec == std::errc())
			{
				Out = FWireJson(Integer);
				return true;
			}
		}
		double Number = 0.0;
		const auto Result = std::from_chars(First, Last, Number);
		if (Result.ptr != Last || Last == First)
		{
			return false;
		}
		Out = FWireJson(Number);
		return true;
	}

	std::string_view Text;
	size_t Position = 0;
};

std::optional<FWireJson> FWireJson::Parse(std::string_view Text)
{
	return FWireJsonParser(Text).ParseDocument();
}
} // namespace VocalithTest
