#include "JsonWriter.h"

#include <charconv>
#include <cmath>

namespace VocalithServer
{
void AppendJsonString(std::string& Out, std::string_view Value)
{
	static constexpr char HexDigits[] = "0123456789abcdef";
	Out += '"';
	for (const char Character : Value)
	{
		switch (Character)
		{
			case '"':
				Out += "\\\"";
				break;
			case '\\':
				Out += "\\\\";
				break;
			case '\b':
				Out += "\\b";
				break;
			case '\f':
				Out += "\\f";
				break;
			case '\n':
				Out += "\\n";
				break;
			case '\r':
				Out += "\\r";
				break;
			case '\t':
				Out += "\\t";
				break;
			default:
				if (static_cast<unsigned char>(Character) < 0x20)
				{
					Out += "\\u00";
					Out += HexDigits[(Character >> 4) & 0xF];
					Out += HexDigits[Character & 0xF];
				}
				else
				{
					Out += Character;
				}
		}
	}
	Out += '"';
}

void FJsonWriter::BeforeValue()
{
	if (bAfterKey)
	{
		bAfterKey = false;
		return;
	}
	if (!FirstInContainer.empty())
	{
		if (!FirstInContainer.back())
		{
			Text += ',';
		}
		FirstInContainer.back() = false;
	}
}

FJsonWriter& FJsonWriter::BeginObject()
{
	BeforeValue();
	Text += '{';
	FirstInContainer.push_back(true);
	return *this;
}

FJsonWriter& FJsonWriter::EndObject()
{
	Text += '}';
	FirstInContainer.pop_back();
	return *this;
}

FJsonWriter& FJsonWriter::BeginArray()
{
	BeforeValue();
	Text += '[';
	FirstInContainer.push_back(true);
	return *this;
}

FJsonWriter& FJsonWriter::EndArray()
{
	Text += ']';
	FirstInContainer.pop_back();
	return *this;
}

FJsonWriter& FJsonWriter::Key(std::string_view Name)
{
	BeforeValue();
	AppendJsonString(Text, Name);
	Text += ':';
	bAfterKey = true;
	return *this;
}

FJsonWriter& FJsonWriter::String(std::string_view Value)
{
	BeforeValue();
	AppendJsonString(Text, Value);
	return *this;
}

FJsonWriter& FJsonWriter::Integer(int64_t Value)
{
	BeforeValue();
	Text += std::to_string(Value);
	return *this;
}

FJsonWriter& FJsonWriter::Double(double Value)
{
	BeforeValue();
	if (!std::isfinite(Value))
	{
		// JSON has no infinity or NaN; null is what a reader can still parse.
		Text += "null";
		return *this;
	}
	char Buffer[64];
	const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
	const std::string_view Digits(Buffer, Result.ptr - Buffer);
	Text += Digits;
	if (Digits.find_first_of(".e") == std::string_view::npos)
	{
		Text += ".0";
	}
	return *this;
}

FJsonWriter& FJsonWriter::Bool(bool bValue)
{
	BeforeValue();
	Text += bValue ? "true" : "false";
	return *this;
}

FJsonWriter& FJsonWriter::Null()
{
	BeforeValue();
	Text += "null";
	return *this;
}
} // namespace VocalithServer
