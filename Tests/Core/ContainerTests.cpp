#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Misc/Guid.h"
#include "UObject/NameTypes.h"
#include "StringPrinter.h"

#include <gtest/gtest.h>

namespace
{
TEST(TMap, IteratesInInsertionOrderAndAddReplacesValues)
{
	TMap<FString, int32> Map;
	const TCHAR* Keys[] = {TEXT("zeta"), TEXT("alpha"), TEXT("mid"), TEXT("beta"), TEXT("omega")};
	for (int32 Index = 0; Index < 5; ++Index)
	{
		Map.Add(Keys[Index], Index);
	}
	Map.Add(TEXT("MID"), 20);

	ASSERT_EQ(Map.Num(), 5);
	int32 Position = 0;
	for (const TPair<FString, int32>& Pair : Map)
	{
		EXPECT_TRUE(Pair.Key.Equals(Keys[Position]));
		EXPECT_EQ(Pair.Value, Position == 2 ? 20 : Position);
		++Position;
	}
	TArray<FString> KeyArray;
	EXPECT_EQ(Map.GenerateKeyArray(KeyArray), 5);
	EXPECT_TRUE(KeyArray[4].Equals(TEXT("omega")));
}

TEST(TMap, FindsKeysAsTheirTypeCompares)
{
	TMap<FString, int32> ByText;
	ByText.Add(TEXT("RequestID"), 1);
	ASSERT_NE(ByText.Find(TEXT("requestid")), nullptr);
	EXPECT_EQ(*ByText.Find(TEXT("REQUESTID")), 1);
	EXPECT_EQ(ByText.Find(TEXT("Protocol")), nullptr);

	TMap<FGuid, FString> ByGuid;
	const FGuid First = FGuid::NewGuid();
	const FGuid Second = FGuid::NewGuid();
	ByGuid.Add(First, TEXT("first"));
	ByGuid.Emplace(Second, TEXT("second"));
	EXPECT_TRUE(ByGuid.FindChecked(Second).Equals(TEXT("second")));
	EXPECT_TRUE(ByGuid.Contains(First));
	EXPECT_FALSE(ByGuid.Contains(FGuid()));

	TMap<int32, int32> ByNumber;
	ByNumber.FindOrAdd(7) += 3;
	ByNumber.FindOrAdd(7) += 3;
	EXPECT_EQ(ByNumber[7], 6);
}

TEST(TMap, RemovalKeepsEveryOtherKeyReachable)
{
	TMap<int32, int32> Map;
	for (int32 Key = 0; Key < 1000; ++Key)
	{
		Map.Add(Key, Key * 2);
	}
	for (int32 Key = 0; Key < 1000; Key += 3)
	{
		EXPECT_EQ(Map.Remove(Key), 1);
	}
	EXPECT_EQ(Map.Remove(0), 0);
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		if (It.Key() % 3 == 1)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_EQ(Map.Num(), 333);
	for (int32 Key = 0; Key < 1000; ++Key)
	{
		const int32* Value = Map.Find(Key);
		if (Key % 3 == 2)
		{
			ASSERT_NE(Value, nullptr) << Key;
			EXPECT_EQ(*Value, Key * 2);
		}
		else
		{
			EXPECT_EQ(Value, nullptr) << Key;
		}
	}
}

TEST(TArray, InsertsRemovesAndFindsKeepingOrder)
{
	TArray<FString> Array = {TEXT("b"), TEXT("d")};
	Array.Insert(TEXT("a"), 0);
	Array.Insert(TEXT("c"), 2);
	Array.Add(TEXT("e"));
	EXPECT_TRUE(FString::Join(Array, TEXT("")).Equals(TEXT("abcde")));
	EXPECT_EQ(Array.Find(TEXT("C")), 2);
	EXPECT_EQ(Array.AddUnique(TEXT("a")), 0);

	Array.RemoveAt(1, 2);
	EXPECT_TRUE(FString::Join(Array, TEXT("")).Equals(TEXT("ade")));
	EXPECT_EQ(Array.RemoveAll([](const FString& Item)
				  {
					  return Item.Equals(TEXT("d"));
				  }),
		1);
	EXPECT_TRUE(Array.Last().Equals(TEXT("e")));
	EXPECT_TRUE(Array.Pop().Equals(TEXT("e")));
	EXPECT_EQ(Array.Num(), 1);
	EXPECT_FALSE(Array.IsValidIndex(1));
}

TEST(TArray, AddingAnElementOfItselfSurvivesReallocation)
{
	TArray<FString> Array;
	Array.Add(TEXT("first element, long enough to live on the heap"));
	for (int32 Round = 0; Round < 100; ++Round)
	{
		Array.Add(Array[0]);
	}
	EXPECT_EQ(Array.Num(), 101);
	EXPECT_TRUE(Array.Last() == Array[0]);
}

TEST(TArray, ByteBuffersGrowAndViewWithoutCopies)
{
	TArray<uint8> Bytes;
	Bytes.SetNumZeroed(4);
	const int32 Start = Bytes.AddUninitialized(3);
	Bytes[Start] = 1;
	Bytes[Start + 1] = 2;
	Bytes[Start + 2] = 3;
	Bytes.Append(Bytes.GetData() + Start, 3);
	EXPECT_EQ(Bytes, (TArray<uint8>{0, 0, 0, 0, 1, 2, 3, 1, 2, 3}));

	const TArrayView<const uint8> View(Bytes);
	EXPECT_EQ(View.Num(), 10);
	EXPECT_EQ(View.GetData(), Bytes.GetData());
	EXPECT_EQ(View.Slice(4, 3)[2], 3);
	Bytes.Empty(64);
	EXPECT_EQ(Bytes.Num(), 0);
	EXPECT_GE(Bytes.Max(), 64);
}

TEST(FName, ComparesIgnoringCaseAndKeepsTheFirstSpelling)
{
	const FName Voice(TEXT("CoreTestVoice"));
	EXPECT_TRUE(Voice == FName(TEXT("CORETESTVOICE")));
	EXPECT_FALSE(Voice == FName(TEXT("CoreTestHttp")));
	EXPECT_TRUE(FName(TEXT("coretestvoice")).ToString().Equals(TEXT("CoreTestVoice")));
	EXPECT_TRUE(FName().IsNone());
	EXPECT_TRUE(FName(TEXT("")) == NAME_None);
	EXPECT_FALSE(Voice.IsNone());
}
} // namespace
