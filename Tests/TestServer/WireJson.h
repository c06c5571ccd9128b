#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VocalithTest
{
/** How JSON text is laid out on the wire. */
enum class EJsonStyle
{
	/** "," and ":" without spaces, raw UTF-8: what FastAPI responses, newer Starlette and the local server write. */
	Compact,
	/** ", " and ": ", non-ASCII as \uXXXX (surrogate pairs above U+FFFF): Python's json.dumps defaults. */
	Spaced,
};

/**
 * A JSON value that keeps the key order of objects, so tests can write the exact bytes a
 * server sends and read what a client sent. Integers and floating-point numbers stay apart,
 * because Python writes 1.0 where the client might expect 1.
 */
class FWireJson
{
public:
	enum class EType
	{
		Null,
		Bool,
		Integer,
		Number,
		String,
		Array,
		Object,
	};

	FWireJson() = default;
	FWireJson(std::nullptr_t) {}
	FWireJson(bool bInValue);
	FWireJson(int InValue);
	FWireJson(int64_t InValue);
	FWireJson(double InValue);
	FWireJson(const char* InValue);
	FWireJson(std::string InValue);
	FWireJson(std::string_view InValue);

	/** An object with the pairs in the given order. */
	static FWireJson Object(std::initializer_list<std::pair<std::string, FWireJson>> InPairs = {});
	static FWireJson Array(std::initializer_list<FWireJson> InItems = {});
	static FWireJson Array(std::vector<FWireJson> InItems);

	/**
	 * Parses one JSON value (any whitespace, \u escapes with surrogate pairs); nothing on malformed
	 * text, on text that is not UTF-8, on an escape of a lone surrogate (which UTF-8 cannot hold)
	 * and on nesting deeper than 64.
	 */
	static std::optional<FWireJson> Parse(std::string_view Text);

	/**
	 * The value's text with keys in their order. Numbers are written as RapidJSON writes them,
	 * which reads back the same and is Python's text in most cases (1.0, 3.6125,
	 * 0.7000000000000001) but not all: exponents differ (0.00001 and 1e21 for 1e-05 and 1e+21),
	 * and rarely the last digit. A string that is not UTF-8 goes out raw in either style.
	 */
	std::string Write(EJsonStyle Style = EJsonStyle::Compact) const;

	/** Appends a pair to an object (a null value becomes an empty object first). */
	FWireJson& Set(std::string Key, FWireJson Value);
	/** Appends an item to an array (a null value becomes an empty array first). */
	FWireJson& Push(FWireJson Value);

	EType GetType() const { return Type; }
	bool IsNull() const { return Type == EType::Null; }
	bool IsString() const { return Type == EType::String; }
	bool IsObject() const { return Type == EType::Object; }
	bool IsNumber() const { return Type == EType::Integer || Type == EType::Number; }

	/** The value of a key of an object, or null when absent or not an object. */
	const FWireJson* Find(std::string_view Key) const;
	/** The string of a key, or empty when absent or not a string. */
	std::string GetString(std::string_view Key) const;

	bool AsBool() const { return bBool; }
	int64_t AsInteger() const { return Type == EType::Number ? static_cast<int64_t>(Number) : Integer; }
	double AsNumber() const { return Type == EType::Integer ? static_cast<double>(Integer) : Number; }
	const std::string& AsString() const { return String; }
	/** Items of an array, or values of an object in key order. */
	const std::vector<FWireJson>& GetItems() const { return Items; }
	/** Keys of an object, parallel to GetItems(). */
	const std::vector<std::string>& GetKeys() const { return Keys; }

	bool operator==(const FWireJson& Other) const = default;

private:
	EType Type = EType::Null;
	bool bBool = false;
	int64_t Integer = 0;
	double Number = 0.0;
	std::string String;
	std::vector<FWireJson> Items;
	std::vector<std::string> Keys;
};
} // namespace VocalithTest
