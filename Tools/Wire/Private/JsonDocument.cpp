#include "JsonDocument.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace VocalithWire
{
namespace
{
/** Takes the bytes it is handed and keeps none. */
struct FDiscardingStream
{
	using Ch = char;
	void Put(char) {}
};

/**
 * True when a decoded string is valid UTF-8. The reader checks the raw bytes, but an escape
 * of a lone surrogate (\uDD54) decodes to bytes that are not UTF-8, and would go out again
 * in an answer that no client can read.
 */
bool IsValidUtf8(const char* Text, rapidjson::SizeType Length)
{
	rapidjson::MemoryStream Stream(Text, Length);
	FDiscardingStream Discarded;
	while (Stream.Tell() < Length)
	{
		if (!rapidjson::UTF8<>::Validate(Stream, Discarded))
		{
			return false;
		}
	}
	return true;
}

/** Hands the reader's events on to the document, and stops the reader where nesting gets too deep. */
class FDepthLimitedBuilder
{
public:
	FDepthLimitedBuilder(rapidjson::Document& InDocument, int InMaxDepth)
		: Document(InDocument), MaxDepth(InMaxDepth)
	{
	}

	bool Null() { return Document.Null(); }
	bool Bool(bool bValue) { return Document.Bool(bValue); }
	bool Int(int Value) { return Document.Int(Value); }
	bool Uint(unsigned Value) { return Document.Uint(Value); }
	bool Int64(int64_t Value) { return Document.Int64(Value); }
	bool Uint64(uint64_t Value) { return Document.Uint64(Value); }
	bool Double(double Value) { return Document.Double(Value); }
	bool RawNumber(const char* Text, rapidjson::SizeType Length, bool bCopy) { return Document.RawNumber(Text, Length, bCopy); }
	bool String(const char* Text, rapidjson::SizeType Length, bool bCopy) { return Decoded(Text, Length) && Document.String(Text, Length, bCopy); }
	bool Key(const char* Text, rapidjson::SizeType Length, bool bCopy) { return Decoded(Text, Length) && Document.Key(Text, Length, bCopy); }
	bool StartObject() { return Enter() && Document.StartObject(); }
	bool EndObject(rapidjson::SizeType Members)
	{
		--Depth;
		return Document.EndObject(Members);
	}
	bool StartArray() { return Enter() && Document.StartArray(); }
	bool EndArray(rapidjson::SizeType Elements)
	{
		--Depth;
		return Document.EndArray(Elements);
	}

	bool IsTooDeep() const { return Depth > MaxDepth; }
	bool HasInvalidText() const { return bInvalidText; }

private:
	bool Decoded(const char* Text, rapidjson::SizeType Length)
	{
		bInvalidText = !IsValidUtf8(Text, Length);
		return !bInvalidText;
	}

	bool Enter()
	{
		return ++Depth <= MaxDepth;
	}

	rapidjson::Document& Document;
	int MaxDepth;
	int Depth = 0;
	bool bInvalidText = false;
};

// Not the full-precision number reader: in RapidJSON 1.1.0 it counts the leading zeros of a zero
// (0e-77), which is undefined. The default reader is exact to a few units in the last place.
constexpr unsigned ParseFlags = rapidjson::kParseValidateEncodingFlag;
} // namespace

bool ParseJson(std::string_view Text, rapidjson::Document& OutDocument, std::string& OutError, int MaxDepth)
{
	// The reader takes a NUL for the end of its input; JSON allows none outside escapes.
	if (const size_t Nul = Text.find('\0'); Nul != std::string_view::npos)
	{
		OutError = "NUL byte at offset " + std::to_string(Nul);
		return false;
	}
	rapidjson::ParseResult Result;
	bool bTooDeep = false;
	bool bInvalidText = false;
	auto Generate = [&](rapidjson::Document& Target)
	{
		rapidjson::MemoryStream Stream(Text.data(), Text.size());
		FDepthLimitedBuilder Builder(Target, MaxDepth);
		rapidjson::Reader Reader;
		Result = Reader.Parse<ParseFlags>(Stream, Builder);
		bTooDeep = Builder.IsTooDeep();
		bInvalidText = Builder.HasInvalidText();
		return !Result.IsError();
	};
	OutDocument.Populate(Generate);
	if (!Result.IsError())
	{
		return true;
	}
	OutDocument.SetNull();
	const std::string What = bTooDeep ? "nesting deeper than " + std::to_string(MaxDepth) : bInvalidText ? std::string("a string escape that is not UTF-8")
	                                                                                                     : std::string(rapidjson::GetParseError_En(Result.Code()));
	OutError = What + " at offset " + std::to_string(Result.Offset());
	return false;
}

const rapidjson::Value* FindMember(const rapidjson::Value& Object, std::string_view Key)
{
	if (!Object.IsObject())
	{
		return nullptr;
	}
	const rapidjson::Value* Found = nullptr;
	for (const auto& Member : Object.GetObject())
	{
		if (StringView(Member.name) == Key)
		{
			Found = &Member.value;
		}
	}
	return Found;
}
} // namespace VocalithWire
