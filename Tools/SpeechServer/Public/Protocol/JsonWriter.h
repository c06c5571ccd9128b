#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/**
 * Writes compact JSON (no whitespace, raw UTF-8) with keys in the order they are written.
 * Commas are placed automatically; the caller only has to balance Begin and End calls.
 */
class FJsonWriter
{
public:
	FJsonWriter& BeginObject();
	FJsonWriter& EndObject();
	FJsonWriter& BeginArray();
	FJsonWriter& EndArray();
	FJsonWriter& Key(std::string_view Name);
	FJsonWriter& String(std::string_view Value);
	FJsonWriter& Integer(int64_t Value);
	/** Shortest text that reads back as the same double, with ".0" kept on whole numbers (1.0, 0.5). */
	FJsonWriter& Double(double Value);
	FJsonWriter& Bool(bool bValue);
	FJsonWriter& Null();

	const std::string& GetText() const { return Text; }
	std::string TakeText() { return std::move(Text); }

private:
	void BeforeValue();

	std::string Text;
	/** One entry per open container: true while it has no member yet. */
	std::vector<bool> FirstInContainer;
	bool bAfterKey = false;
};

/** Appends Value to Out as a quoted JSON string (escaping quotes, backslashes and control characters only). */
void AppendJsonString(std::string& Out, std::string_view Value);
} // namespace VocalithServer
