#include "LogLine.h"

#include "JsonWriter.h"
#include "Utf8Text.h"

#include <cstdio>

namespace VocalithServer
{
namespace
{
/** Text with its control characters as \xNN, so that one value stays on its line. */
std::string EscapeControls(std::string_view Text)
{
	std::string Escaped;
	Escaped.reserve(Text.size());
	for (const char Character : Text)
	{
		const unsigned char Byte = static_cast<unsigned char>(Character);
		if (Byte < 0x20 || Byte == 0x7F)
		{
			char Code[8];
			std::snprintf(Code, sizeof(Code), "\\x%02x", Byte);
			Escaped += Code;
			continue;
		}
		Escaped.push_back(Character);
	}
	return Escaped;
}

/** Text whose malformed UTF-8 sequences are each U+FFFD, as JSON strings must be valid UTF-8. */
std::string RepairUtf8(std::string_view Text)
{
	std::string Repaired;
	Repaired.reserve(Text.size());
	size_t Index = 0;
	while (Index < Text.size())
	{
		AppendUtf8(DecodeUtf8(Text, Index), Repaired);
	}
	return Repaired;
}
} // namespace

FLogLine::FLogLine(std::string InClient)
	: Client(std::move(InClient))
{
}

FLogLine FLogLine::Message(std::string_view Words)
{
	FLogLine Line;
	Line.Add("message", Words);
	return Line;
}

FLogLine& FLogLine::Add(std::string_view Key, std::string_view Value, std::string_view Prefix, std::string_view Suffix)
{
	return AddField(Key, std::string(Value), Prefix, Suffix, EFieldKind::String);
}

FLogLine& FLogLine::AddInteger(std::string_view Key, int64_t Value, std::string_view Prefix, std::string_view Suffix)
{
	return AddField(Key, std::to_string(Value), Prefix, Suffix, EFieldKind::Integer);
}

FLogLine& FLogLine::AddDecimal(std::string_view Key, double Value, int Decimals, std::string_view Prefix, std::string_view Suffix)
{
	char Digits[64];
	std::snprintf(Digits, sizeof(Digits), "%.*f", Decimals, Value);
	return AddField(Key, Digits, Prefix, Suffix, EFieldKind::Decimal);
}

FLogLine& FLogLine::AddJsonOnly(std::string_view Key, std::string_view Value)
{
	return AddField(Key, std::string(Value), {}, {}, EFieldKind::JsonOnly);
}

FLogLine& FLogLine::AddField(std::string_view Key, std::string Value, std::string_view Prefix, std::string_view Suffix, EFieldKind Kind)
{
	Fields.push_back(FField{std::string(Key), std::move(Value), std::string(Prefix), std::string(Suffix), Kind});
	return *this;
}

std::string FLogLine::FormatText() const
{
	std::string Text = Client.empty() ? "-" : EscapeControls(Client);
	for (const FField& Field : Fields)
	{
		if (Field.Kind != EFieldKind::JsonOnly)
		{
			Text += " " + Field.Prefix + EscapeControls(Field.Value) + Field.Suffix;
		}
	}
	return Text;
}

std::string FLogLine::FormatJsonMembers() const
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject();
	if (!Client.empty())
	{
		Writer.Key("client").String(RepairUtf8(Client));
	}
	for (const FField& Field : Fields)
	{
		Writer.Key(Field.Key);
		switch (Field.Kind)
		{
			case EFieldKind::Integer:
				Writer.Integer(std::stoll(Field.Value));
				break;
			case EFieldKind::Decimal:
				Writer.Double(std::stod(Field.Value));
				break;
			default:
				Writer.String(RepairUtf8(Field.Value));
				break;
		}
	}
	Writer.EndObject();
	// The object's members only: the log's pattern puts the time and level before them.
	const std::string& Object = Writer.GetText();
	return Object.substr(1, Object.size() - 2);
}
} // namespace VocalithServer
