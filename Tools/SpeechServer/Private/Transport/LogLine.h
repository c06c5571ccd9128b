#pragma once

#include "SpeechServerOptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/**
 * One log line's words: the client it concerns and its fields in order. The text form joins the
 * fields with spaces, each as its prefix, value and suffix ("code=" 500, "(" note ")"); the JSON
 * form gives each its key. Control characters are escaped in both, and malformed UTF-8 becomes
 * U+FFFD in JSON, so that nothing a client sends can forge a line or break one.
 */
class FLogLine
{
public:
	/** InClient: the client's address; empty for lines about the server itself. */
	explicit FLogLine(std::string InClient = {});

	/** A line of plain words, under the key "message". */
	static FLogLine Message(std::string_view Words);

	FLogLine& Add(std::string_view Key, std::string_view Value, std::string_view Prefix = {}, std::string_view Suffix = {});
	FLogLine& AddInteger(std::string_view Key, int64_t Value, std::string_view Prefix = {}, std::string_view Suffix = {});
	/** Value with Decimals digits after the point, in both forms alike. */
	FLogLine& AddDecimal(std::string_view Key, double Value, int Decimals, std::string_view Prefix = {}, std::string_view Suffix = {});
	/** A field of the JSON form only, for what the text form already says in other words. */
	FLogLine& AddJsonOnly(std::string_view Key, std::string_view Value);

	/** The client's address, "-" when none, then the fields. */
	std::string FormatText() const;
	/** The members after the time and level: "client" (when there is one), then the fields. */
	std::string FormatJsonMembers() const;

private:
	enum class EFieldKind
	{
		String,
		Integer,
		Decimal,
		JsonOnly
	};

	struct FField
	{
		std::string Key;
		/** As the text form shows it; a number's digits. */
		std::string Value;
		std::string Prefix;
		std::string Suffix;
		EFieldKind Kind = EFieldKind::String;
	};

	FLogLine& AddField(std::string_view Key, std::string Value, std::string_view Prefix, std::string_view Suffix, EFieldKind Kind);

	std::string Client;
	std::vector<FField> Fields;
};
} // namespace VocalithServer
