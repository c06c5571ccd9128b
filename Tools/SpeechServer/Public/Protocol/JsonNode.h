#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VocalithServer
{
/**
 * One parsed JSON value. Objects keep their keys in document order; a repeated key keeps
 * its last value, as Python's json module does.
 */
class FJsonNode
{
public:
	enum class EType
	{
		Null,
		Bool,
		Number,
		String,
		Array,
		Object
	};

	// Declared here and defaulted in the source file: Clang cannot define them while the
	// member pair below still names this incomplete class.
	FJsonNode();
	~FJsonNode();
	FJsonNode(const FJsonNode&);
	FJsonNode(FJsonNode&&) noexcept;
	FJsonNode& operator=(const FJsonNode&);
	FJsonNode& operator=(FJsonNode&&) noexcept;

	EType Type = EType::Null;
	bool bBool = false;
	double Number = 0.0;
	/** True when the number was written without fraction and exponent. */
	bool bIntegerLiteral = false;
	std::string String;
	std::vector<FJsonNode> Array;
	std::vector<std::pair<std::string, FJsonNode>> Object;

	bool IsNull() const { return Type == EType::Null; }
	bool IsBool() const { return Type == EType::Bool; }
	bool IsNumber() const { return Type == EType::Number; }
	bool IsString() const { return Type == EType::String; }
	bool IsArray() const { return Type == EType::Array; }
	bool IsObject() const { return Type == EType::Object; }

	/** The member named Key of an object, or null when absent or when this is not an object. */
	const FJsonNode* Find(std::string_view Key) const;
};

/**
 * Parses one JSON document (RFC 8259; surrounding whitespace allowed, nothing else after it).
 * Strings must be valid UTF-8; \u escapes, surrogate pairs included, are decoded to UTF-8.
 * Nesting deeper than MaxDepth fails. On failure OutError tells what and where.
 */
bool ParseJson(std::string_view Text, FJsonNode& OutValue, std::string& OutError, int MaxDepth = 64);
} // namespace VocalithServer
