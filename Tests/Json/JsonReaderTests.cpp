#include "HostText.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

namespace VocalithTest
{
namespace
{
bool Parse(const std::string& Text, TSharedPtr<FJsonValue>& OutValue)
{
	return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Text)), OutValue);
}

std::string WriteCondensed(const TSharedPtr<FJsonValue>& Value)
{
	FString Output;
	FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Output));
	return ToUtf8(Output);
}

struct FReadCase
{
	const char* Input;
	const char* Condensed;
};

class FValidJsonTest : public testing::TestWithParam<FReadCase>
{
};

TEST_P(FValidJsonTest, ReadsTheDocument)
{
	TSharedPtr<FJsonValue> Value;
	ASSERT_TRUE(Parse(GetParam().Input, Value)) << GetParam().Input;
	EXPECT_EQ(WriteCondensed(Value), GetParam().Condensed);
}

INSTANTIATE_TEST_SUITE_P(Json, FValidJsonTest,
	testing::Values(
		// Deployed servers' error envelopes, as json.dumps writes them.
		FReadCase{R"({"success": false, "code": 509, "message": {"description": "Unknown error occurred."}})",
			R"({"success":false,"code":509,"message":{"description":"Unknown error occurred."}})"},
		FReadCase{"\r\n\t {\n\"a\" :\t[ 1 , 2 ]\r\n}\n", R"({"a":[1,2]})"},
		FReadCase{R"({"t":"\u4f60\u597D","e":"\ud83d\ude00","s":"\/\"\\\b\f\n\r\t\u0001"})",
			"{\"t\":\"你好\",\"e\":\"\xF0\x9F\x98\x80\",\"s\":\"/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\"}"},
		FReadCase{"{\"raw\":\"你好 😀\"}", "{\"raw\":\"你好 😀\"}"},
		FReadCase{"[0,-0.5,1e3,2.5E-2,-12,1E+2,0.1,1e300]", "[0,-0.5,1000,0.025,-12,100,0.1,1e+300]"},
		FReadCase{"[true,false,null]", "[true,false,null]"},
		FReadCase{R"("just text")", R"("just text")"},
		FReadCase{" 42 ", "42"},
		FReadCase{R"({"a":{},"b":[],"c":[[{}]]})", R"({"a":{},"b":[],"c":[[{}]]})"},
		FReadCase{R"({"a":1,"a":2})", R"({"a":2})"}));

class FInvalidJsonTest : public testing::TestWithParam<std::string>
{
};

TEST_P(FInvalidJsonTest, FailsToRead)
{
	TSharedPtr<FJsonValue> Value;
	EXPECT_FALSE(Parse(GetParam(), Value));
	EXPECT_FALSE(Value.IsValid());
}

INSTANTIATE_TEST_SUITE_P(Json, FInvalidJsonTest,
	testing::Values("", "   ", "hello", "{", "}", "{\"a\":}", "{\"a\" 1}", "{a:1}", "{'a':1}", "[1,]", "{\"a\":1,}",
		"01", "1.", ".5", "-", "+1", "1e", "NaN", "tru", "nul", "\"abc", "\"a\x01b\"", "\"\\x\"", "\"\\u12G4\"", "\"\\u12\"",
		"{} {}", "[1] x", std::string(600, '[') + std::string(600, ']')));

TEST(JsonReader, AcceptsNestingUpToAFewHundredLevels)
{
	TSharedPtr<FJsonValue> Value;
	EXPECT_TRUE(Parse(std::string(500, '[') + std::string(500, ']'), Value));
}

TEST(JsonReader, DeserializeIntoAnObjectNeedsAnObjectRoot)
{
	TSharedPtr<FJsonObject> Object;
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(TEXT("[1]")), Object));
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(TEXT("{\"a\":1}")), Object));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Object->GetIntegerField(TEXT("a")), 1);
}

TEST(JsonReader, ReadsFromAViewOfTheCallersText)
{
	const FString Text = TEXT(R"({"a":[1,2]} trailing)");
	TSharedPtr<FJsonValue> Value;
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::CreateFromView(FStringView(*Text, 11)), Value));
	EXPECT_EQ(WriteCondensed(Value), R"({"a":[1,2]})");
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::CreateFromView(Text), Value));
}

TEST(JsonReader, ReadsAMegabyteStringWhole)
{
	std::string Audio;
	for (int32 Index = 0; Index < 4 * 1024 * 1024; ++Index)
	{
		Audio.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[Index % 64]);
	}
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8("{\"audio\":\"" + Audio + "\",\"n\":1}")), Object));
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("audio"))), Audio);
	EXPECT_EQ(Object->GetIntegerField(TEXT("n")), 1);
}

TEST(JsonObject, GettersNeverFail)
{
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(TEXT(R"({"s":"t","n":2.5,"b":true,"o":{},"a":[1],"z":null})")), Object));

	for (const TCHAR* Key : {TEXT("missing"), TEXT("z")})
	{
		EXPECT_TRUE(Object->GetStringField(Key).IsEmpty());
		EXPECT_EQ(Object->GetNumberField(Key), 0.0);
		EXPECT_EQ(Object->GetIntegerField(Key), 0);
		EXPECT_FALSE(Object->GetBoolField(Key));
		EXPECT_FALSE(Object->GetObjectField(Key).IsValid());
		EXPECT_EQ(Object->GetArrayField(Key).Num(), 0);
		FString Text;
		EXPECT_FALSE(Object->TryGetStringField(Key, Text));
	}
	EXPECT_FALSE(Object->GetObjectField(TEXT("s")).IsValid());
	EXPECT_EQ(Object->GetArrayField(TEXT("o")).Num(), 0);
	EXPECT_FALSE(Object->GetArrayField(TEXT("a"))[0]->AsObject().IsValid());
	EXPECT_TRUE(Object->GetObjectField(TEXT("o")).IsValid());
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), 2.5);
	EXPECT_EQ(Object->GetIntegerField(TEXT("n")), 2);
	EXPECT_TRUE(Object->GetBoolField(TEXT("b")));
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("s"))), "t");
	// Keys match as the engine's maps of text do, ignoring letter case.
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("S"))), "t");
}
} // namespace
} // namespace VocalithTest
