#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "HostLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <time.h>
#include <vector>

namespace
{
constexpr double Deadline = 10.0;

double ThreadCpuSeconds()
{
	timespec Now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
	return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

class AsyncTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FHostLoop::Initialize();
		// Leftovers of other tests must not count here.
		FHostLoop::Get().Tick();
	}
};
} // namespace

TEST_F(AsyncTest, GameThreadWorkRunsWhenTheLoopTicksInOrder)
{
	std::vector<int32> Order;
	bool bAllOnGameThread = true;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		AsyncTask(ENamedThreads::GameThread,
			[&Order, &bAllOnGameThread, Index]
			{
				bAllOnGameThread = bAllOnGameThread && IsInGameThread();
				Order.push_back(Index);
			});
	}
	EXPECT_TRUE(Order.empty());

	EXPECT_EQ(FHostLoop::Get().Tick(), 3);
	EXPECT_EQ(Order, std::vector<int32>({0, 1, 2}));
	EXPECT_TRUE(bAllOnGameThread);
}

TEST_F(AsyncTest, WorkQueuedWhileTickingWaitsForTheNextTick)
{
	int32 Runs = 0;
	AsyncTask(ENamedThreads::GameThread,
		[&Runs]
		{
			++Runs;
			AsyncTask(ENamedThreads::GameThread, [&Runs]
				{
					++Runs;
				});
		});
	EXPECT_EQ(FHostLoop::Get().Tick(), 1);
	EXPECT_EQ(Runs, 1);
	EXPECT_EQ(FHostLoop::Get().Tick(), 1);
	EXPECT_EQ(Runs, 2);
}

TEST_F(AsyncTest, TickUntilWakesForWorkPostedFromAnotherThread)
{
	bool bDelivered = false;
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
		[&bDelivered]
		{
			EXPECT_FALSE(IsInGameThread());
			AsyncTask(ENamedThreads::GameThread, [&bDelivered]
				{
					bDelivered = true;
				});
		});
	EXPECT_TRUE(FHostLoop::Get().TickUntil([&bDelivered]
		{
			return bDelivered;
		},
		Deadline));
	EXPECT_FALSE(FHostLoop::Get().TickUntil([]
		{
			return false;
		},
		0.01));
}

// Long-running tasks (a capture loop, a sender loop) each hold a worker for a whole session:
// a short task queued after them must still run.
TEST_F(AsyncTest, BackgroundPoolNeverStarves)
{
	constexpr int32 NumLongTasks = 12;
	std::atomic<int32> NumStarted{0};
	std::atomic<bool> bRelease{false};
	std::atomic<int32> NumFinished{0};
	for (int32 Index = 0; Index < NumLongTasks; ++Index)
	{
		AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
			[&]
			{
				++NumStarted;
				while (!bRelease.load())
				{
					FPlatformProcess::Sleep(0.001f);
				}
				++NumFinished;
			});
	}
	std::atomic<bool> bShortDone{false};
	AsyncTask(ENamedThreads::AnyBackgroundHiPriTask, [&bShortDone]
		{
			bShortDone = true;
		});

	const bool bAllRan = FHostLoop::Get().TickUntil([&]
		{
			return bShortDone.load() && NumStarted.load() == NumLongTasks;
		},
		Deadline);
	bRelease = true;
	EXPECT_TRUE(bAllRan);
	EXPECT_TRUE(FHostLoop::Get().TickUntil([&]
		{
			return NumFinished.load() == NumLongTasks;
		},
		Deadline));
}

TEST_F(AsyncTest, LongestTaskIsMeasured)
{
	FHostLoop& Loop = FHostLoop::Get();
	Loop.ResetStats();
	EXPECT_EQ(Loop.GetLongestTaskSeconds(), 0.0);
	AsyncTask(ENamedThreads::GameThread, []
		{
			FPlatformProcess::Sleep(0.02f);
		});
	Loop.Tick();
	EXPECT_GE(Loop.GetLongestTaskSeconds(), 0.02);
	// A task that waits costs wall time but hardly any CPU time, and it gave its core up.
	const FHostTaskCost Waiting = Loop.GetLongestTask();
	EXPECT_EQ(Waiting.WallSeconds, Loop.GetLongestTaskSeconds());
	EXPECT_LT(Waiting.CpuSeconds, Waiting.WallSeconds / 2.0);
	EXPECT_GE(Waiting.VoluntarySwitches, 1);
}

TEST_F(AsyncTest, LongestTaskCpuTimeIsTheGameThreadsOwn)
{
	FHostLoop& Loop = FHostLoop::Get();
	Loop.ResetStats();
	constexpr double BusySeconds = 0.005;
	AsyncTask(ENamedThreads::GameThread, []
		{
			const double Start = ThreadCpuSeconds();
			while (ThreadCpuSeconds() - Start < BusySeconds)
			{
			}
		});
	Loop.Tick();
	const FHostTaskCost Busy = Loop.GetLongestTask();
	EXPECT_GE(Busy.CpuSeconds, BusySeconds);
	EXPECT_EQ(Loop.GetMostTaskCpuSeconds(), Busy.CpuSeconds);
}
