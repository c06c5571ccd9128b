#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HostLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double Deadline = 10.0;
} // namespace

TEST(TickerTest, DelegatesFireOnTheGameThreadAtTheirPace)
{
	struct FFired
	{
		int32 Count = 0;
		double FirstSeconds = 0.0;
		double LastSeconds = 0.0;
		bool bOnGameThread = true;
	};
	FFired Often;
	FFired Once;
	const double StartSeconds = FPlatformTime::Seconds();
	auto Record = [StartSeconds](FFired& Fired)
	{
		const double Now = FPlatformTime::Seconds() - StartSeconds;
		Fired.FirstSeconds = Fired.Count == 0 ? Now : Fired.FirstSeconds;
		Fired.LastSeconds = Now;
		Fired.bOnGameThread = Fired.bOnGameThread && IsInGameThread();
		++Fired.Count;
	};
	const FTSTicker::FDelegateHandle Handle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([&](float)
																					   {
																						   Record(Often);
																						   return true;
																					   }),
		0.05f);
	FTSTicker::GetCoreTicker().AddTicker(TEXT("Once"), 0.0f, [&](float)
		{
			Record(Once);
			return false;
		});
	ASSERT_TRUE(FHostLoop::Get().TickUntil([&]()
		{
			return Often.Count == 5;
		},
		Deadline));
	FTSTicker::RemoveTicker(Handle);
	FHostLoop::Get().TickUntil([]()
		{
			return false;
		},
		0.12);

	EXPECT_EQ(Often.Count, 5);
	EXPECT_EQ(Once.Count, 1);
	EXPECT_TRUE(Often.bOnGameThread && Once.bOnGameThread);
	// Five firings 50 ms apart, the first 50 ms after the delegate was added.
	EXPECT_GE(Often.FirstSeconds, 0.05);
	EXPECT_GE(Often.LastSeconds - Often.FirstSeconds, 4 * 0.05);
}

TEST(TickerTest, ADelayCountsFromWhenTheDelegateWasAddedAfterTheLoopIdled)
{
	// The loop ticks, then idles for longer than the delay before the delegate comes.
	FHostLoop::Get().Tick();
	std::this_thread::sleep_for(std::chrono::milliseconds(80));
	const double AddedSeconds = FPlatformTime::Seconds();
	double FiredAfterSeconds = -1.0;
	FTSTicker::GetCoreTicker().AddTicker(TEXT("Late"), 0.05f, [&](float)
		{
			FiredAfterSeconds = FPlatformTime::Seconds() - AddedSeconds;
			return false;
		});
	ASSERT_TRUE(FHostLoop::Get().TickUntil([&]()
		{
			return FiredAfterSeconds >= 0.0;
		},
		Deadline));
	EXPECT_GE(FiredAfterSeconds, 0.05);
}

TEST(TickerTest, RemovedDelegatesNeverFireAgain)
{
	int32 SelfRemoving = 0;
	FTSTicker::FDelegateHandle SelfHandle;
	SelfHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([&](float)
		{
			++SelfRemoving;
			FTSTicker::RemoveTicker(SelfHandle);
			return true;
		}));
	int32 RemovedElsewhere = 0;
	const FTSTicker::FDelegateHandle OtherHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([&](float)
		{
			++RemovedElsewhere;
			return true;
		}));
	std::thread([OtherHandle]()
		{
			FTSTicker::RemoveTicker(OtherHandle);
		})
		.join();
	for (int32 Tick = 0; Tick < 3; ++Tick)
	{
		FHostLoop::Get().Tick();
	}
	EXPECT_EQ(SelfRemoving, 1);
	EXPECT_EQ(RemovedElsewhere, 0);
	EXPECT_FALSE(SelfHandle.IsValid());
	FTSTicker::RemoveTicker(FTSTicker::FDelegateHandle());
}
