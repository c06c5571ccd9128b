#include "HostText.h"
#include "LogCapture.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

TSharedPtr<FJsonObject> ParseObject(const TCHAR* Text)
{
	TSharedPtr<FJsonObject> Object;
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object));
	return Object;
}

const TCHAR* const Sample = TEXT(R"({"s":"t","n":2.5,"b":true,"o":{},"a":[1],"z":null,"big":1e999})");

using FLines = std::vector<std::pair<ELogVerbosity::Type, std::string>>;

// (verbosity, message) of every LogJson line, in order.
FLines JsonLines(const FLogCapture& Capture)
{
	FLines Lines;
	for (const FCapturedLine& Line : Capture.GetLines())
	{
		Lines.emplace_back(Line.Verbosity, Line.Message);
	}
	return Lines;
}

TEST(JsonObject, GettersOnAMissingKeyWarnThenFailToConvertTheNull)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Sample);
	ASSERT_TRUE(Object.IsValid());
	const FLogCapture Capture("LogJson");

	EXPECT_TRUE(Object->GetStringField(TEXT("missing")).IsEmpty());
	EXPECT_EQ(Object->GetNumberField(TEXT("missing")), 0.0);
	EXPECT_FALSE(Object->GetBoolField(TEXT("missing")));
	EXPECT_EQ(JsonLines(Capture), (FLines{
									  {ELogVerbosity::Warning, "Field missing was not found."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'String'."},
									  {ELogVerbosity::Warning, "Field missing was not found."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Number'."},
									  {ELogVerbosity::Warning, "Field missing was not found."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Boolean'."}}));
}

TEST(JsonObject, ObjectAndArrayGettersGiveOneSharedEmptyValue)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Sample);
	ASSERT_TRUE(Object.IsValid());
	const FLogCapture Capture("LogJson");

	const TSharedPtr<FJsonObject>& Missing = Object->GetObjectField(TEXT("missing"));
	const TSharedPtr<FJsonObject>& NotAnObject = Object->GetObjectField(TEXT("s"));
	const TSharedPtr<FJsonObject>& FromAnElement = Object->GetArrayField(TEXT("a"))[0]->AsObject();
	ASSERT_TRUE(Missing.IsValid());
	EXPECT_EQ(Missing->Values.Num(), 0);
	EXPECT_EQ(&Missing, &NotAnObject);
	EXPECT_EQ(&Missing, &FromAnElement);

	const TArray<TSharedPtr<FJsonValue>>& NoArray = Object->GetArrayField(TEXT("o"));
	EXPECT_EQ(NoArray.Num(), 0);
	EXPECT_EQ(&NoArray, &Object->GetArrayField(TEXT("z")));
	EXPECT_EQ(JsonLines(Capture), (FLines{
									  {ELogVerbosity::Warning, "Field missing was not found."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Object'."},
									  {ELogVerbosity::Warning, "Field s is of the wrong type."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Object'."},
									  {ELogVerbosity::Error, "Json Value of type 'Number' used as a 'Object'."},
									  {ELogVerbosity::Warning, "Field o is of the wrong type."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Array'."},
									  {ELogVerbosity::Warning, "Field z is of the wrong type."},
									  {ELogVerbosity::Error, "Json Value of type 'Null' used as a 'Array'."}}));
}

TEST(JsonObject, GettersReadPresentFieldsSilently)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Sample);
	ASSERT_TRUE(Object.IsValid());
	const FLogCapture Capture("LogJson");

	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("s"))), "t");
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("n"))), "2.5");
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), 2.5);
	EXPECT_EQ(Object->GetIntegerField(TEXT("n")), 2);
	EXPECT_TRUE(Object->GetBoolField(TEXT("b")));
	EXPECT_TRUE(Object->GetObjectField(TEXT("o")).IsValid());
	EXPECT_EQ(Object->GetArrayField(TEXT("a")).Num(), 1);
	// Keys match as the engine's maps of text do, ignoring letter case.
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("S"))), "t");
	EXPECT_TRUE(JsonLines(Capture).empty());
}

TEST(JsonObject, TryGettersAreSilentAndReportWhatTheyCouldNotRead)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Sample);
	ASSERT_TRUE(Object.IsValid());
	const FLogCapture Capture("LogJson");

	for (const TCHAR* Key : {TEXT("missing"), TEXT("z")})
	{
		FString Text;
		double Number = 0.0;
		bool bValue = false;
		const TSharedPtr<FJsonObject>* Inner = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		EXPECT_FALSE(Object->TryGetStringField(Key, Text));
		EXPECT_FALSE(Object->TryGetNumberField(Key, Number));
		EXPECT_FALSE(Object->TryGetBoolField(Key, bValue));
		EXPECT_FALSE(Object->TryGetObjectField(Key, Inner));
		EXPECT_FALSE(Object->TryGetArrayField(Key, Array));
	}
	const TSharedPtr<FJsonObject>* Inner = nullptr;
	EXPECT_FALSE(Object->TryGetObjectField(TEXT("a"), Inner));
	int32 Integer = 0;
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("big"), Integer));
	EXPECT_FALSE(Object->HasTypedField<EJson::Object>(TEXT("s")));
	EXPECT_TRUE(JsonLines(Capture).empty());
}

struct FTextAsNumberCase
{
	const TCHAR* Text;
	bool bReadable;
	double Number;
};

TEST(JsonValue, TextIsANumberOnlyWhenPlainlyNumeric)
{
	const FTextAsNumberCase Cases[] = {
		{TEXT("42"), true, 42.0},
		{TEXT("-1.5"), true, -1.5},
		{TEXT("+7"), true, 7.0},
		{TEXT("1e3"), false, 0.0},
		{TEXT(" 1"), false, 0.0},
		{TEXT("0x10"), false, 0.0},
		{TEXT("12abc"), false, 0.0},
		{TEXT("1.2.3"), false, 0.0},
		{TEXT(""), false, 0.0},
	};
	for (const FTextAsNumberCase& Case : Cases)
	{
		const FJsonValueString Value{FString(Case.Text)};
		double Number = 0.0;
		EXPECT_EQ(Value.TryGetNumber(Number), Case.bReadable) << ToUtf8(Case.Text);
		EXPECT_EQ(Number, Case.Number) << ToUtf8(Case.Text);
	}
}

struct FTextAsBoolCase
{
	const TCHAR* Text;
	bool bValue;
};

TEST(JsonValue, TextReadsAsABoolByTheStringRules)
{
	const FTextAsBoolCase Cases[] = {
		{TEXT("true"), true},
		{TEXT("TRUE"), true},
		{TEXT("yes"), true},
		{TEXT("On"), true},
		{TEXT("1"), true},
		{TEXT("-3"), true},
		{TEXT("false"), false},
		{TEXT("0"), false},
		{TEXT("no"), false},
		{TEXT(""), false},
	};
	for (const FTextAsBoolCase& Case : Cases)
	{
		const FJsonValueString Value{FString(Case.Text)};
		bool bValue = !Case.bValue;
		EXPECT_TRUE(Value.TryGetBool(bValue)) << ToUtf8(Case.Text);
		EXPECT_EQ(bValue, Case.bValue) << ToUtf8(Case.Text);
	}
}
} // namespace
} // namespace VocalithTest
