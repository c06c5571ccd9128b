#pragma once

#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace VocalithWire
{
/**
 * Writes compact JSON (no whitespace, raw UTF-8) with keys in the order they are written, in
 * calls that chain. Commas are placed automatically; the caller only has to balance Begin and
 * End calls.
 */
class FJsonWriter
{
public:
	FJsonWriter();

	FJsonWriter& BeginObject();
	FJsonWriter& EndObject();
	FJsonWriter& BeginArray();
	FJsonWriter& EndArray();
	FJsonWriter& Key(std::string_view Name);
	FJsonWriter& String(std::string_view Value);
	FJsonWriter& Integer(int64_t Value);
	/** Shortest text that reads back as the same double, with ".0" kept on whole numbers (1.0, 0.5); null when not finite. */
	FJsonWriter& Double(double Value);
	FJsonWriter& Bool(bool bValue);
	FJsonWriter& Null();

	const std::string& GetText() const { return Output.Text; }
	std::string TakeText() { return std::move(Output.Text); }

private:
	/** The output stream the library's writer wants, over a string that can be moved out. */
	struct FTextStream
	{
		using Ch = char;
		void Put(char Character) { Text.push_back(Character); }
		void Flush() {}
		std::string Text;
	};

	FTextStream Output;
	rapidjson::Writer<FTextStream> Writer;
};
} // namespace VocalithWire
