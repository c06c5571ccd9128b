#include "WireJson.h"

#include "JsonDocument.h"

#include <rapidjson/writer.h>

#include <cctype>

namespace VocalithTest
{
namespace
{
/**
 * The library's writer's output, into a string. RapidJSON writes the hex digits of a \u escape
 * as capitals, Python as small letters; the stream turns them small.
 */
class FWireStream
{
public:
	using Ch = char;

	explicit FWireStream(std::string& InText)
		: Text(InText)
	{
	}

	void Put(char Character)
	{
		if (HexDigitsLeft > 0)
		{
			--HexDigitsLeft;
			Character = static_cast<char>(std::tolower(static_cast<unsigned char>(Character)));
		}
		else if (bAfterBackslash)
		{
			bAfterBackslash = false;
			HexDigitsLeft = Character == 'u' ? 4 : 0;
		}
		else
		{
			bAfterBackslash = Character == '\\';
		}
		Text.push_back(Character);
	}

	void Flush() {}

	std::string& GetText() { return Text; }

private:
	std::string& Text;
	bool bAfterBackslash = false;
	int HexDigitsLeft = 0;
};

// RapidJSON's ASCII encoding reaches its output through this name, found by the stream's type.
void PutUnsafe(FWireStream& Stream, char Character)
{
	Stream.Put(Character);
}

template<typename TargetEncoding>
using TWireWriter = rapidjson::Writer<FWireStream, rapidjson::UTF8<>, TargetEncoding, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

/**
 * Walks a value: RapidJSON writes each scalar, with its escapes and number text, and the walk
 * lays out the containers, as the library's writer places no spaces after its separators.
 */
class FStyledWriter
{
public:
	FStyledWriter(std::string& InText, EJsonStyle InStyle)
		: Stream(InText), Style(InStyle), RawWriter(Stream), AsciiWriter(Stream)
	{
	}

	void Write(const FWireJson& Value)
	{
		switch (Value.GetType())
		{
			case FWireJson::EType::Array:
				Stream.Put('[');
				for (size_t Index = 0; Index < Value.GetItems().size(); ++Index)
				{
					PutItemSeparator(Index);
					Write(Value.GetItems()[Index]);
				}
				Stream.Put(']');
				break;
			case FWireJson::EType::Object:
				Stream.Put('{');
				for (size_t Index = 0; Index < Value.GetItems().size(); ++Index)
				{
					PutItemSeparator(Index);
					WriteString(Value.GetKeys()[Index]);
					PutText(Style == EJsonStyle::Spaced ? ": " : ":");
					Write(Value.GetItems()[Index]);
				}
				Stream.Put('}');
				break;
			case FWireJson::EType::String:
				WriteString(Value.AsString());
				break;
			default:
				WriteScalar(Value);
				break;
		}
	}

private:
	void PutText(std::string_view Text)
	{
		for (const char Character : Text)
		{
			Stream.Put(Character);
		}
	}

	void PutItemSeparator(size_t Index)
	{
		if (Index > 0)
		{
			PutText(Style == EJsonStyle::Spaced ? ", " : ",");
		}
	}

	void WriteString(const std::string& Text)
	{
		const rapidjson::SizeType Length = static_cast<rapidjson::SizeType>(Text.size());
		if (Style == EJsonStyle::Compact)
		{
			RawWriter.Reset(Stream);
			RawWriter.String(Text.data(), Length);
			return;
		}
		// Escaping to ASCII decodes the text; bytes that are not UTF-8 stop it, and then go out raw.
		const size_t Start = Stream.GetText().size();
		AsciiWriter.Reset(Stream);
		if (!AsciiWriter.String(Text.data(), Length))
		{
			Stream.GetText().resize(Start);
			RawWriter.Reset(Stream);
			RawWriter.String(Text.data(), Length);
		}
	}

	void WriteScalar(const FWireJson& Value)
	{
		RawWriter.Reset(Stream);
		switch (Value.GetType())
		{
			case FWireJson::EType::Bool:
				RawWriter.Bool(Value.AsBool());
				break;
			case FWireJson::EType::Integer:
				RawWriter.Int64(Value.AsInteger());
				break;
			case FWireJson::EType::Number:
				RawWriter.Double(Value.AsNumber());
				break;
			default:
				RawWriter.Null();
				break;
		}
	}

	FWireStream Stream;
	EJsonStyle Style;
	TWireWriter<rapidjson::UTF8<>> RawWriter;
	TWireWriter<rapidjson::ASCII<>> AsciiWriter;
};

FWireJson FromDocument(const rapidjson::Value& Value)
{
	if (Value.IsObject())
	{
		FWireJson Object = FWireJson::Object();
		for (const auto& Member : Value.GetObject())
		{
			Object.Set(std::string(VocalithWire::StringView(Member.name)), FromDocument(Member.value));
		}
		return Object;
	}
	if (Value.IsArray())
	{
		FWireJson Array = FWireJson::Array();
		for (const rapidjson::Value& Item : Value.GetArray())
		{
			Array.Push(FromDocument(Item));
		}
		return Array;
	}
	if (Value.IsString())
	{
		return FWireJson(VocalithWire::StringView(Value));
	}
	if (Value.IsBool())
	{
		return FWireJson(Value.GetBool());
	}
	// An integer beyond int64 is read as the number it is.
	if (Value.IsInt64())
	{
		return FWireJson(Value.GetInt64());
	}
	if (Value.IsNumber())
	{
		return FWireJson(Value.GetDouble());
	}
	return FWireJson();
}
} // namespace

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
	std::string Text;
	FStyledWriter(Text, Style).Write(*this);
	return Text;
}

std::optional<FWireJson> FWireJson::Parse(std::string_view Text)
{
	rapidjson::Document Document;
	std::string Error;
	if (!VocalithWire::ParseJson(Text, Document, Error))
	{
		return std::nullopt;
	}
	return FromDocument(Document);
}
} // namespace VocalithTest
