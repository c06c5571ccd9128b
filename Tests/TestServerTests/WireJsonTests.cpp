#include "JsonShapes.h"
#include "WireJson.h"

#include <gtest/gtest.h>

namespace VocalithTest
{
namespace
{
struct FWriteCase
{
	FWireJson Value;
	EJsonStyle Style;
	std::string Expected;
};

TEST(WireJsonTest, WritesBothStyles)
{
	const std::vector<FWriteCase> Cases = {
		{FWireJson::Object({{"a", 1}, {"b", FWireJson::Array({true, nullptr})}}), EJsonStyle::Compact, R"({"a":1,"b":[true,null]})"},
		{FWireJson::Object({{"a", 1}, {"b", FWireJson::Array({true, nullptr})}}), EJsonStyle::Spaced, R"({"a": 1, "b": [true, null]})"},
		{FWireJson("认识 \"q\"\n"), EJsonStyle::Compact, "\"认识 \\\"q\\\"\\n\""},
		{FWireJson("认识"), EJsonStyle::Spaced, R"("\u8ba4\u8bc6")"},
		{FWireJson("😀\x01"), EJsonStyle::Spaced, R"("\ud83d\ude00\u0001")"},
		{FWireJson("\x1f"), EJsonStyle::Compact, R"("\u001f")"},
		{FWireJson("\\uABCD"), EJsonStyle::Spaced, R"("\\uABCD")"},
		{FWireJson("a\xff"), EJsonStyle::Spaced, "\"a\xff\""},
		{FWireJson(1.0), EJsonStyle::Compact, "1.0"},
		{FWireJson(3.6125), EJsonStyle::Compact, "3.6125"},
		{FWireJson(0.7000000000000001), EJsonStyle::Compact, "0.7000000000000001"},
	};
	for (const FWriteCase& Case : Cases)
	{
		EXPECT_EQ(Case.Value.Write(Case.Style), Case.Expected);
	}
}

TEST(WireJsonTest, ParsesWhatEitherStyleWrote)
{
	const FWireJson Value = FWireJson::Object({{"text", "你好😀"}, {"n", -2}, {"x", 2.5}, {"one", 1.0}, {"list", FWireJson::Array({"a", false})}});

	EXPECT_EQ(FWireJson::Parse(Value.Write(EJsonStyle::Spaced)), Value);
	EXPECT_EQ(FWireJson::Parse(Value.Write(EJsonStyle::Compact)), Value);
}

TEST(WireJsonTest, ParsesAnyWhitespace)
{
	EXPECT_EQ(FWireJson::Parse(" {\n\t\"a\" :\r\n[ 1 ,\"\\u00e9\" ] } "), FWireJson::Object({{"a", FWireJson::Array({1, "é"})}}));
}

TEST(WireJsonTest, RejectsMalformedText)
{
	// A lone surrogate has no UTF-8 form, so its escape is refused rather than replaced.
	for (const char* Text : {"", "{", R"({"a":1,})", R"({"a" 1})", "[1,2", R"("\x")", "nul", "1 2", R"({"a":"b"}x)", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", "\"\xff\""})
	{
		EXPECT_FALSE(FWireJson::Parse(Text).has_value()) << Text;
	}
}

TEST(JsonShapesTest, MatchesTheDeployedServersBytes)
{
	EXPECT_EQ(JsonShapes::Failure(509), R"({"success": false, "code": 509, "message": {"description": "Unknown error occurred."}})");
	EXPECT_EQ(JsonShapes::MissingField("text"), R"({"detail":[{"loc":["body","text"],"msg":"field required","type":"value_error.missing"}]})");
	EXPECT_EQ(JsonShapes::SynthesisSuccess({"zh", 0, 1.0, 1.0, 24000, 3.6125, "UklGRg=="}),
		R"({"success":true,"code":200,"message":{"description":"success."},"result":{"lang":"zh","spk_id":0,"speed":1.0,"volume":1.0,"sample_rate":24000,"duration":3.6125,"save_path":null,"audio":"UklGRg=="}})");
	EXPECT_EQ(JsonShapes::Base64("RIFF"), "UklGRg==");
	EXPECT_EQ(JsonShapes::NewSessionId().find_first_not_of("0123456789abcdef"), std::string::npos);
}
} // namespace
} // namespace VocalithTest
