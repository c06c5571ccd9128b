#include "HostText.h"
#include "VocalithJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace VocalithTest
{
namespace
{
struct FGetRefCase
{
	const char* Name;
	std::function<FString&(TArray<FString>& Array, const FString& Value)> Add;
};

void PrintTo(const FGetRefCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class FGetRefTest : public testing::TestWithParam<FGetRefCase>
{
};

// The reference came from the storage read before the array grew: null for an empty array, freed memory later.
TEST_P(FGetRefTest, ReturnsTheNewElementWhileTheArrayGrows)
{
	TArray<FString> Array;
	for (int32 Index = 0; Index < 100; ++Index)
	{
		const FString Value = FString::Printf(TEXT("item %d"), Index);
		FString& Added = GetParam().Add(Array, Value);
		ASSERT_EQ(&Added, &Array.Last());
		Added += TEXT("!");
		EXPECT_EQ(ToUtf8(Array.Last()), ToUtf8(Value) + "!");
	}
}

INSTANTIATE_TEST_SUITE_P(Regression, FGetRefTest,
	testing::Values(
		FGetRefCase{"Emplace_GetRef", [](TArray<FString>& Array, const FString& Value) -> FString&
			{
				return Array.Emplace_GetRef(Value);
			}},
		FGetRefCase{"Add_GetRefCopy", [](TArray<FString>& Array, const FString& Value) -> FString&
			{
				return Array.Add_GetRef(Value);
			}},
		FGetRefCase{"Add_GetRefMove", [](TArray<FString>& Array, const FString& Value) -> FString&
			{
				return Array.Add_GetRef(FString(Value));
			}},
		FGetRefCase{"AddDefaulted_GetRef", [](TArray<FString>& Array, const FString& Value) -> FString&
			{
				return Array.AddDefaulted_GetRef() = Value;
			}}),
	[](const testing::TestParamInfo<FGetRefCase>& Info)
	{
		return std::string(Info.param.Name);
	});

// The seed that found it: the classification decoder adds its results with AddDefaulted_GetRef.
TEST(CodecRegression, ClassificationAnswerKeepsEveryResult)
{
	FPaddleSpeechClassificationResponse Response;
	VocalithJson::JsonStringToClassificationResponse(
		FromUtf8(R"({"success":true,"code":200,"message":{"description":"success"},"requestId":"5f1c2a","result":{"topk":2,"results":[{"class_name":"Speech","prob":0.9},{"class_name":"Silence","prob":0.1}]}})"),
		Response);
	ASSERT_EQ(Response.Result.Results.Num(), 2);
	EXPECT_EQ(ToUtf8(Response.Result.Results[0].ClassName), "Speech");
	EXPECT_EQ(ToUtf8(Response.Result.Results[1].ClassName), "Silence");
	EXPECT_DOUBLE_EQ(Response.Result.Results[1].Prob, 0.1);
}
// An endless HTTP answer grew its body past 2 GiB: the 32-bit size wrapped and the append wrote past the block.
TEST(ContainerRegressionDeathTest, GrowingPastTheLargestSizeFailsACheck)
{
	// Read at run time, so that the compiler does not judge the copies that the check must prevent.
	static volatile int32 Largest = MAX_int32;
	static const uint8 Source[1] = {0};
	const std::function<void(TArray<uint8>&)> Growths[] = {
		[](TArray<uint8>& Array)
		{
			Array.AddUninitialized(Largest);
		},
		[](TArray<uint8>& Array)
		{
			Array.Append(Source, Largest);
		},
		[](TArray<uint8>& Array)
		{
			Array.Insert(Source, Largest, 0);
		},
	};
	for (const std::function<void(TArray<uint8>&)>& Grow : Growths)
	{
		TArray<uint8> Array;
		Array.Add(1);
		EXPECT_DEATH(Grow(Array), "Assertion failed: Count <= ");
	}
}
} // namespace
} // namespace VocalithTest
