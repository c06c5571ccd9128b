/*
 * Pins down which JSON texts the parser accepts, how it decodes strings, and the exact text the
 * writer produces. Parsed strings are read back through FindMember and StringView.
 */
#include "JsonDocument.h"
#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace VocalithWire
{
namespace
{
TEST(JsonCodec, ParsesWhatClientsSendAndRejectsTheRest)
{
	struct FCase
	{
		std::string_view Text;
		bool bValid;
		std::string_view FirstString;
	};
	const FCase Cases[] = {
		{R"({"text":"hi"})", true, "hi"},
		{"{ \"text\" : \"hi\" }\n", true, "hi"},
		{R"({"text":"\u4f60\u597d"})", true, "\xE4\xBD\xA0\xE5\xA5\xBD"},
		{R"({"text":"\ud83d\ude00"})", true, "\xF0\x9F\x98\x80"},
		{R"({"text":"a\"b\\c\/d\n"})", true, "a\"b\\c/d\n"},
		{R"({"text":"\ud83d"})", false, ""},
		{"{\"text\":\"\xC0\xAF\"}", false, ""},
		{"{\"text\":\"\x01\"}", false, ""},
		{R"({"text":"hi"} x)", false, ""},
		{R"({"text":})", false, ""},
		{R"({"n":01})", false, ""},
		{R"({"n":1e999})", false, ""},
		{"", false, ""},
		{std::string_view("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Text));
		rapidjson::Document Value;
		std::string Error;
		ASSERT_EQ(ParseJson(Case.Text, Value, Error), Case.bValid) << Error;
		if (Case.bValid)
		{
			const rapidjson::Value* Text = FindMember(Value, "text");
			// Stops here on a missing or non-string member, because the next line dereferences the
			// pointer.
			ASSERT_TRUE(Text != nullptr && Text->IsString());
			EXPECT_EQ(StringView(*Text), Case.FirstString);
		}
	}
}

TEST(JsonCodec, WritesCompactJsonWithPythonStyleNumbers)
{
	FJsonWriter Writer;
	// A whole double keeps its ".0", so 1.0 does not turn into the integer 1.
	Writer.BeginObject().Key("a").Double(1.0).Key("b").Double(0.5).Key("c").Integer(-3).Key("d").String("q\"\n\x01").Key("e").BeginArray().Bool(true).Null().EndArray().EndObject();
	EXPECT_EQ(Writer.GetText(), "{\"a\":1.0,\"b\":0.5,\"c\":-3,\"d\":\"q\\\"\\n\\u0001\",\"e\":[true,null]}");
}
} // namespace
} // namespace VocalithWire
