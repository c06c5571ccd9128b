#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
struct FTracked : public TSharedFromThis<FTracked>
{
	explicit FTracked(std::atomic<int32>& InDestroyed)
		: Destroyed(InDestroyed)
	{
	}

	virtual ~FTracked()
	{
		++Destroyed;
	}

	std::atomic<int32>& Destroyed;
};

struct FDerivedTracked : public FTracked
{
	using FTracked::FTracked;
};

struct FOwnershipCase
{
	const char* Name;
	std::function<TSharedPtr<FTracked>(std::atomic<int32>&)> Make;
};

class SharedPointerOwnership : public testing::TestWithParam<FOwnershipCase>
{
};

// Every way of taking ownership must point the object's TSharedFromThis at its owner.
const FOwnershipCase OwnershipCases[] = {
	{"MakeShared", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(MakeShared<FTracked>(Destroyed));
		}},
	{"MakeShareable", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(MakeShareable(new FTracked(Destroyed)));
		}},
	{"MakeShareableWithDeleter", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(MakeShareable(new FTracked(Destroyed), [](FTracked* Object)
				{
					delete Object;
				}));
		}},
	{"SharedRefFromRaw", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(TSharedRef<FTracked>(new FTracked(Destroyed)));
		}},
	{"SharedPtrFromRaw", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(new FTracked(Destroyed));
		}},
	{"DerivedToBase", [](std::atomic<int32>& Destroyed)
		{
			return TSharedPtr<FTracked>(MakeShared<FDerivedTracked>(Destroyed));
		}},
};
} // namespace

TEST_P(SharedPointerOwnership, SelfReferenceAndSingleDestruction)
{
	std::atomic<int32> Destroyed{0};
	TSharedPtr<FTracked> Owner = GetParam().Make(Destroyed);
	ASSERT_TRUE(Owner.IsValid());
	EXPECT_EQ(&Owner->AsShared().Get(), Owner.Get());
	EXPECT_TRUE(Owner->AsWeak().IsValid());
	EXPECT_TRUE(Owner.IsUnique());

	TWeakPtr<FTracked> Weak = Owner;
	{
		const TSharedRef<FTracked> Second = Owner.ToSharedRef();
		EXPECT_EQ(Owner.GetSharedReferenceCount(), 2);
	}
	Owner.Reset();
	EXPECT_EQ(Destroyed.load(), 1);
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(Weak.Pin().IsValid());
}

INSTANTIATE_TEST_SUITE_P(Core, SharedPointerOwnership, testing::ValuesIn(OwnershipCases), [](const testing::TestParamInfo<FOwnershipCase>& Info)
	{
		return Info.param.Name;
	});

TEST(SharedPointer, CastsShareOwnership)
{
	std::atomic<int32> Destroyed{0};
	const TSharedRef<FTracked> Base = MakeShared<FDerivedTracked>(Destroyed);
	const TSharedRef<FDerivedTracked> Derived = StaticCastSharedRef<FDerivedTracked>(Base);
	const TSharedPtr<const FTracked> Const = Base;
	const TSharedPtr<FTracked> Mutable = ConstCastSharedPtr<FTracked>(Const);

	EXPECT_EQ(&Derived.Get(), &Base.Get());
	EXPECT_TRUE(Mutable == Base);
	EXPECT_EQ(Base.GetSharedReferenceCount(), 4);
	EXPECT_TRUE(TSharedPtr<FTracked>() == nullptr);
}

// Many threads copy, pin and drop references to one object while its owner lets go; it must be
// destroyed exactly once and a pin must never return a dead object. Meant for ThreadSanitizer.
TEST(SharedPointer, ConcurrentCopiesAndPins)
{
	constexpr int32 NumThreads = 8;
	constexpr int32 NumRounds = 2000;
	std::atomic<int32> Destroyed{0};
	TSharedPtr<FTracked> Owner = MakeShared<FTracked>(Destroyed);
	const TWeakPtr<FTracked> Weak = Owner;
	std::atomic<int32> NumReady{0};

	std::vector<std::thread> Threads;
	for (int32 ThreadIndex = 0; ThreadIndex < NumThreads; ++ThreadIndex)
	{
		TSharedPtr<FTracked> Copy = Owner;
		Threads.emplace_back(
			[&, Copy]() mutable
			{
				++NumReady;
				for (int32 Round = 0; Round < NumRounds; ++Round)
				{
					const TSharedPtr<FTracked> Pinned = Weak.Pin();
					if (Pinned.IsValid())
					{
						EXPECT_EQ(Destroyed.load(), 0);
						const TWeakPtr<FTracked> WeakCopy = Pinned->AsWeak();
						const TSharedPtr<FTracked> Again = WeakCopy.Pin();
					}
					if (Round == NumRounds / 2)
					{
						Copy.Reset();
					}
				}
			});
	}
	while (NumReady.load() < NumThreads)
	{
		std::this_thread::yield();
	}
	Owner.Reset();
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Destroyed.load(), 1);
	EXPECT_FALSE(Weak.Pin().IsValid());
}

TEST(UniquePtr, OwnsAndReleases)
{
	std::atomic<int32> Destroyed{0};
	TUniquePtr<FTracked> Unique = MakeUnique<FDerivedTracked>(Destroyed);
	TUniquePtr<FTracked> Moved = MoveTemp(Unique);
	EXPECT_FALSE(Unique.IsValid());
	ASSERT_TRUE(Moved.IsValid());

	FTracked* Released = Moved.Release();
	EXPECT_EQ(Destroyed.load(), 0);
	Moved.Reset(Released);
	Moved = nullptr;
	EXPECT_EQ(Destroyed.load(), 1);
}
