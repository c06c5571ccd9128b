#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace VocalithWire
{
/**
 * Parses one JSON document (RFC 8259; surrounding whitespace allowed, nothing else after it).
 * Strings must be valid UTF-8; \u escapes, surrogate pairs included, are decoded to UTF-8.
 * Nesting deeper than MaxDepth fails. On failure OutError tells what and where.
 */
bool ParseJson(std::string_view Text, rapidjson::Document& OutDocument, std::string& OutError, int MaxDepth = 64);

/**
 * The member named Key of an object, or null when absent or when Object is not an object.
 * A repeated key gives its last value, as Python's json module keeps.
 */
const rapidjson::Value* FindMember(const rapidjson::Value& Object, std::string_view Key);

/** The text of a string value. */
inline std::string_view StringView(const rapidjson::Value& Value)
{
	return std::string_view(Value.GetString(), Value.GetStringLength());
}
} // namespace VocalithWire
