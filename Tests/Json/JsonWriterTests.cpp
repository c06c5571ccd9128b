#include "HostText.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace VocalithTest
{
namespace
{
typedef TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>> FCondensedWriter;
typedef TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>> FCondensedWriterFactory;

struct FWriterCase
{
	const char* Name;
	std::function<void(FCondensedWriter&)> Write;
	const char* Expected;
};

void PrintTo(const FWriterCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class FCondensedWriterTest : public testing::TestWithParam<FWriterCase>
{
};

TEST_P(FCondensedWriterTest, WritesTheDocumentExactly)
{
	FString Output;
	const TSharedRef<FCondensedWriter> Writer = FCondensedWriterFactory::Create(&Output);
	Writer->WriteObjectStart();
	GetParam().Write(*Writer);
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(ToUtf8(Output), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Json, FCondensedWriterTest,
	testing::Values(
		FWriterCase{"Empty", [](FCondensedWriter&) {}, "{}"},
		FWriterCase{"Escapes",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteValue(TEXT("t"), FromUtf8("q\"b\\s/\b\f\n\r\t\x01\x1f 你好"));
			},
			R"({"t":"q\"b\\s/\b\f\n\r\t\u0001\u001f 你好"})"},
		FWriterCase{"KeysAreEscapedToo",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteValue(TEXT("a\"b"), 1);
			},
			R"({"a\"b":1})"},
		FWriterCase{"FloatsAsPercentG",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteValue(TEXT("a"), 1.0f);
				Writer.WriteValue(TEXT("b"), 0.5f);
				Writer.WriteValue(TEXT("c"), 1.1f);
				Writer.WriteValue(TEXT("d"), 1234567.0f);
				Writer.WriteValue(TEXT("e"), 0.00001f);
				Writer.WriteValue(TEXT("f"), -2.5f);
				Writer.WriteValue(TEXT("g"), 100000.0f);
			},
			R"({"a":1,"b":0.5,"c":1.1,"d":1.23457e+06,"e":1e-05,"f":-2.5,"g":100000})"},
		FWriterCase{"Integers",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteValue(TEXT("a"), -1);
				Writer.WriteValue(TEXT("b"), 0);
				Writer.WriteValue(TEXT("c"), 16000);
				Writer.WriteValue(TEXT("d"), TNumericLimits<int32>::Min());
				Writer.WriteValue(TEXT("e"), int64(1) << 40);
			},
			R"({"a":-1,"b":0,"c":16000,"d":-2147483648,"e":1099511627776})"},
		FWriterCase{"BooleansNullAndLiteralText",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteValue(TEXT("a"), true);
				Writer.WriteValue(TEXT("b"), false);
				Writer.WriteNull(TEXT("c"));
				Writer.WriteValue(TEXT("d"), TEXT("x"));
			},
			R"({"a":true,"b":false,"c":null,"d":"x"})"},
		FWriterCase{"Nesting",
			[](FCondensedWriter& Writer)
			{
				Writer.WriteArrayStart(TEXT("a"));
				Writer.WriteValue(1);
				Writer.WriteValue(FString(TEXT("x")));
				Writer.WriteObjectStart();
				Writer.WriteNull(TEXT("b"));
				Writer.WriteObjectEnd();
				Writer.WriteArrayStart();
				Writer.WriteArrayEnd();
				Writer.WriteArrayEnd();
				Writer.WriteObjectStart(TEXT("c"));
				Writer.WriteObjectEnd();
			},
			R"({"a":[1,"x",{"b":null},[]],"c":{}})"}),
	[](const testing::TestParamInfo<FWriterCase>& Info)
	{
		return std::string(Info.param.Name);
	});

TEST(JsonWriter, CloseReplacesWhatTheStringHeldAndReportsCompleteness)
{
	FString Output = TEXT("old text");
	const TSharedRef<FCondensedWriter> Writer = FCondensedWriterFactory::Create(&Output);
	Writer->WriteObjectStart();
	EXPECT_EQ(ToUtf8(Output), "old text");
	Writer->WriteValue(TEXT("a"), 1);
	EXPECT_FALSE(Writer->Close());
	EXPECT_EQ(ToUtf8(Output), R"({"a":1)");
}

TEST(JsonWriter, PrettyPolicyIndentsOneMemberPerLine)
{
	FString Output;
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Output);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	Writer->WriteArrayStart(TEXT("b"));
	Writer->WriteValue(true);
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());
	EXPECT_EQ(ToUtf8(Output), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\ttrue\n\t]\n}");
}
} // namespace
} // namespace VocalithTest
