#include "Templates/Function.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

namespace
{
int32 Twice(int32 Value)
{
	return Value * 2;
}

int32 CallWithSeven(TFunctionRef<int32(int32)> Function)
{
	return Function(7);
}
} // namespace

TEST(Function, UniqueFunctionTakesMoveOnlyLambdas)
{
	TUniquePtr<int32> Owned = MakeUnique<int32>(41);
	TUniqueFunction<int32()> Function = [Owned = MoveTemp(Owned)]
	{
		return *Owned + 1;
	};
	TUniqueFunction<int32()> Moved = MoveTemp(Function);

	EXPECT_FALSE(Function.IsSet());
	ASSERT_TRUE(Moved.IsSet());
	EXPECT_EQ(Moved(), 42);
}

TEST(Function, CopiesOwnTheirState)
{
	TFunction<int32()> Counter = [Count = 0]() mutable
	{
		return ++Count;
	};
	EXPECT_EQ(Counter(), 1);
	TFunction<int32()> Copy = Counter;
	EXPECT_EQ(Counter(), 2);
	EXPECT_EQ(Copy(), 2);
	EXPECT_EQ(Copy(), 3);
	EXPECT_EQ(Counter(), 3);
}

TEST(Function, NullAndPlainFunctions)
{
	int32 (*NullFunction)(int32) = nullptr;
	EXPECT_FALSE(TFunction<int32(int32)>(NullFunction).IsSet());
	EXPECT_TRUE(TFunction<int32(int32)>() == nullptr);
	EXPECT_EQ(TFunction<int32(int32)>(&Twice)(4), 8);
	// A void function accepts callables that return something.
	TUniqueFunction<void(int32)> DropsResult = &Twice;
	DropsResult(1);
	EXPECT_EQ(CallWithSeven([](int32 Value)
				  {
					  return Value + 1;
				  }),
		8);
}
