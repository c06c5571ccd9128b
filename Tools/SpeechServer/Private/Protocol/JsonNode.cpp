#include "JsonNode.h"

#include "Utf8Text.h"

#include <cmath>
#include <cstdlib>

namespace VocalithServer
{
FJsonNode::FJsonNode() = default;
FJsonNode::~FJsonNode() = default;
FJsonNode::FJsonNode(const FJsonNode&) = default;
FJsonNode::FJsonNode(FJsonNode&&) noexcept = default;
FJsonNode& FJsonNode::operator=(const FJsonNode&) = default;
FJsonNode& FJsonNode::operator=(FJsonNode&&) noexcept = default;

const FJsonNode* FJsonNode::Find(std::string_view Key) const
{
	if (Type != EType::Object)
	{
		return nullptr;
	}
	// Scanning backwards makes the last of repeated keys win.
	for (auto It = Object.rbegin(); It != Object.rend(); ++It)
	{
		if (It->first == Key)
		{
			return &It->second;
		}
	}
	return nullptr;
}

namespace
{
class FJsonParser
{
public:
	FJsonParser(std::string_view InText, int InMaxDepth)
		: Text(InText), MaxDepth(InMaxDepth)
	{
	}

	bool ParseDocument(FJsonNode& OutValue, std::string& OutError)
	{
		SkipWhitespace();
		if (!ParseValue(OutValue, 0))
		{
			OutError = Error + " at offset " + std::to_string(Position);
			return false;
		}
		SkipWhitespace();
		if (Position != Text.size())
		{
			OutError = "unexpected text after the JSON value at offset " + std::to_string(Position);
			return false;
		}
		return true;
	}

private:
	bool Fail(const char* Message)
	{
		Error = Message;
		return false;
	}

	void SkipWhitespace()
	{
		while (Position < Text.size() && (Text[Position] == ' ' || Text[Position] == '\t' || Text[Position] == '\n' || Text[Position] == '\r'))
		{
			++Position;
		}
	}

	bool ConsumeLiteral(std::string_view Literal)
	{
		if (Text.substr(Position, Literal.size()) != Literal)
		{
			return Fail("invalid literal");
		}
		Position += Literal.size();
		return true;
	}

	bool ParseValue(FJsonNode& Out, int Depth)
	{
		if (Position >= Text.size())
		{
			return Fail("unexpected end of text");
		}
		switch (Text[Position])
		{
			case '{':
				return ParseObject(Out, Depth + 1);
			case '[':
				return ParseArray(Out, Depth + 1);
			case '"':
				Out.Type = FJsonNode::EType::String;
				return ParseString(Out.String);
			case 't':
				Out.Type = FJsonNode::EType::Bool;
				Out.bBool = true;
				return ConsumeLiteral("true");
			case 'f':
				Out.Type = FJsonNode::EType::Bool;
				Out.bBool = false;
				return ConsumeLiteral("false");
			case 'n':
				Out.Type = FJsonNode::EType::Null;
				return ConsumeLiteral("null");
			default:
				return ParseNumber(Out);
		}
	}

	bool ParseObject(FJsonNode& Out, int Depth)
	{
		if (Depth > MaxDepth)
		{
			return Fail("nesting too deep");
		}
		Out.Type = FJsonNode::EType::Object;
		++Position;
		SkipWhitespace();
		if (Position < Text.size() && Text[Position] == '}')
		{
			++Position;
			return true;
		}
		while (true)
		{
			SkipWhitespace();
			if (Position >= Text.size() || Text[Position] != '"')
			{
				return Fail("expected a string key");
			}
			std::pair<std::string, FJsonNode> Member;
			if (!ParseString(Member.first))
			{
				return false;
			}
			SkipWhitespace();
			if (Position >= Text.size() || Text[Position] != ':')
			{
				return Fail("expected ':'");
			}
			++Position;
			SkipWhitespace();
			if (!ParseValue(Member.second, Depth))
			{
				return false;
			}
			Out.Object.push_back(std::move(Member));
			SkipWhitespace();
			if (Position < Text.size() && Text[Position] == ',')
			{
				++Position;
				continue;
			}
			if (Position < Text.size() && Text[Position] == '}')
			{
				++Position;
				return true;
			}
			return Fail("expected ',' or '}'");
		}
	}

	bool ParseArray(FJsonNode& Out, int Depth)
	{
		if (Depth > MaxDepth)
		{
			return Fail("nesting too deep");
		}
		Out.Type = FJsonNode::EType::Array;
		++Position;
		SkipWhitespace();
		if (Position < Text.size() && Text[Position] == ']')
		{
			++Position;
			return true;
		}
		while (true)
		{
			SkipWhitespace();
			Out.Array.emplace_back();
			if (!ParseValue(Out.Array.back(), Depth))
			{
				return false;
			}
			SkipWhitespace();
			if (Position < Text.size() && Text[Position] == ',')
			{
				++Position;
				continue;
			}
			if (Position < Text.size() && Text[Position] == ']')
			{
				++Position;
				return true;
			}
			return Fail("expected ',' or ']'");
		}
	}

	bool ParseNumber(FJsonNode& Out)
	{
		const size_t Start = Position;
		auto IsDigit = [this](size_t At)
		{ return At < Text.size() && Text[At] >= '0' && Text[At] <= '9'; };
		if (Position < Text.size() && Text[Position] == '-')
		{
			++Position;
		}
		if (!IsDigit(Position))
		{
			return Fail("invalid value");
		}
		if (Text[Position] == '0')
		{
			++Position;
		}
		else
		{
			while (IsDigit(Position))
			{
				++Position;
			}
		}
		bool bInteger = true;
		if (Position < Text.size() && Text[Position] == '.')
		{
			bInteger = false;
			++Position;
			if (!IsDigit(Position))
			{
				return Fail("invalid number");
			}
			while (IsDigit(Position))
			{
				++Position;
			}
		}
		if (Position < Text.size() && (Text[Position] == 'e' || Text[Position] == 'E'))
		{
			bInteger = false;
			++Position;
			if (Position < Text.size() && (Text[Position] == '+' || Text[Position] == '-'))
			{
				++Position;
			}
			if (!IsDigit(Position))
			{
				return Fail("invalid number");
			}
			while (IsDigit(Position))
			{
				++Position;
			}
		}
		const std::string Literal(Text.substr(Start, Position - Start));
		Out.Type = FJsonNode::EType::Number;
		Out.Number = std::strtod(Literal.c_str(), nullptr);
		Out.bIntegerLiteral = bInteger;
		if (!std::isfinite(Out.Number))
		{
			return Fail("number out of range");
		}
		return true;
	}

	bool ParseHex4(uint32_t& OutCode)
	{
		if (Position + 4 > Text.size())
		{
			return Fail("truncated \\u escape");
		}
		OutCode = 0;
		for (int Index = 0; Index < 4; ++Index)
		{
			const char Digit = Text[Position++];
			OutCode <<= 4;
			if (Digit >= '0' && Digit <= '9')
			{
				OutCode |= Digit - '0';
			}
			else if (Digit >= 'a' && Digit <= 'f')
			{
				OutCode |= Digit - 'a' + 10;
			}
			else if (Digit >= 'A' && Digit <= 'F')
			{
				OutCode |= Digit - 'A' + 10;
			}
			else
			{
				return Fail("invalid \\u escape");
			}
		}
		return true;
	}

	bool ParseEscape(std::string& Out)
	{
		if (Position >= Text.size())
		{
			return Fail("truncated escape");
		}
		const char Escaped = Text[Position++];
		switch (Escaped)
		{
			case '"':
			case '\\':
			case '/':
				Out += Escaped;
				return true;
			case 'b':
				Out += '\b';
				return true;
			case 'f':
				Out += '\f';
				return true;
			case 'n':
				Out += '\n';
				return true;
			case 'r':
				Out += '\r';
				return true;
			case 't':
				Out += '\t';
				return true;
			case 'u':
				break;
			default:
				return Fail("invalid escape");
		}
		uint32_t Code = 0;
		if (!ParseHex4(Code))
		{
			return false;
		}
		if (Code >= 0xD800 && Code < 0xDC00)
		{
			uint32_t Low = 0;
			if (Text.substr(Position, 2) != "\\u")
			{
				return Fail("unpaired surrogate");
			}
			Position += 2;
			if (!ParseHex4(Low))
			{
				return false;
			}
			if (Low < 0xDC00 || Low >= 0xE000)
			{
				return Fail("unpaired surrogate");
			}
			Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
		}
		else if (Code >= 0xDC00 && Code < 0xE000)
		{
			return Fail("unpaired surrogate");
		}
		AppendUtf8(static_cast<char32_t>(Code), Out);
		return true;
	}

	// Copies one UTF-8 sequence, rejecting overlong forms, surrogates and truncation.
	bool CopyUtf8Sequence(std::string& Out)
	{
		const unsigned char Lead = static_cast<unsigned char>(Text[Position]);
		int Length = 0;
		uint32_t Code = 0;
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			Length = 2;
			Code = Lead & 0x1F;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			Length = 3;
			Code = Lead & 0x0F;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			Length = 4;
			Code = Lead & 0x07;
		}
		else
		{
			return Fail("invalid UTF-8");
		}
		if (Position + Length > Text.size())
		{
			return Fail("invalid UTF-8");
		}
		for (int Index = 1; Index < Length; ++Index)
		{
			const unsigned char Next = static_cast<unsigned char>(Text[Position + Index]);
			if ((Next & 0xC0) != 0x80)
			{
				return Fail("invalid UTF-8");
			}
			Code = (Code << 6) | (Next & 0x3F);
		}
		const bool bOverlong = (Length == 3 && Code < 0x800) || (Length == 4 && Code < 0x10000);
		if (bOverlong || (Code >= 0xD800 && Code < 0xE000) || Code > 0x10FFFF)
		{
			return Fail("invalid UTF-8");
		}
		Out.append(Text.substr(Position, Length));
		Position += Length;
		return true;
	}

	bool ParseString(std::string& Out)
	{
		++Position;
		while (Position < Text.size())
		{
			const unsigned char Character = static_cast<unsigned char>(Text[Position]);
			if (Character == '"')
			{
				++Position;
				return true;
			}
			if (Character == '\\')
			{
				++Position;
				if (!ParseEscape(Out))
				{
					return false;
				}
			}
			else if (Character < 0x20)
			{
				return Fail("control character in string");
			}
			else if (Character < 0x80)
			{
				Out += static_cast<char>(Character);
				++Position;
			}
			else if (!CopyUtf8Sequence(Out))
			{
				return false;
			}
		}
		return Fail("unterminated string");
	}

	std::string_view Text;
	int MaxDepth;
	size_t Position = 0;
	std::string Error;
};
} // namespace

bool ParseJson(std::string_view Text, FJsonNode& OutValue, std::string& OutError, int MaxDepth)
{
	OutValue = FJsonNode();
	FJsonParser Parser(Text, MaxDepth);
	return Parser.ParseDocument(OutValue, OutError);
}
} // namespace VocalithServer
