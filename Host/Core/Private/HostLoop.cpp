#include "HostLoop.h"

#include "Containers/Ticker.h"

#include <algorithm>
#include <chrono>

namespace
{
// Bounds each sleep of TickUntil, so that a condition changed by another thread without posting
// work is still seen soon.
constexpr std::chrono::milliseconds ConditionPollInterval{10};

// Core is loaded with the program, before main runs, so the loading thread is the main thread: it
// becomes the game thread, as in the engine, even if a worker posts before main calls Initialize.
struct FGameThreadAtLoad
{
	FGameThreadAtLoad()
	{
		FHostLoop::Initialize();
	}
};
[[maybe_unused]] const FGameThreadAtLoad GameThreadAtLoad;
} // namespace

FHostLoop& FHostLoop::Get()
{
	// Never destroyed: other threads may post until the process ends.
	static FHostLoop* const Instance = new FHostLoop();
	return *Instance;
}

void FHostLoop::Initialize()
{
	Get();
}

FHostLoop::FHostLoop()
	: GameThreadId(std::this_thread::get_id())
{
}

bool FHostLoop::IsGameThread() const
{
	return std::this_thread::get_id() == GameThreadId;
}

void FHostLoop::Post(TUniqueFunction<void()> Task)
{
	{
		std::scoped_lock Lock(Mutex);
		Queue.push_back(MoveTemp(Task));
	}
	WorkPosted.notify_one();
}

int32 FHostLoop::Tick()
{
	check(IsGameThread());
	std::deque<TUniqueFunction<void()>> Ready;
	{
		std::scoped_lock Lock(Mutex);
		Ready.swap(Queue);
	}
	for (TUniqueFunction<void()>& Task : Ready)
	{
		const FHostTaskTimer Timer;
		Task();
		// The task's captures go now, on the game thread, and count towards its time.
		Task.Reset();
		RecordTask(Timer.Stop());
	}
	// Measured from the time the ticker noted at its last tick, so that its clock never runs ahead of
	// the platform clock from which a delegate added between ticks counts its delay.
	FTSTicker& Ticker = FTSTicker::GetCoreTicker();
	Ticker.Tick(float(Ticker.GetSecondsSinceLastTick()));
	return static_cast<int32>(Ready.size());
}

bool FHostLoop::TickUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds)
{
	// A timeout beyond what the clock can represent (infinity included) means no deadline at all.
	const double MaxSeconds = std::chrono::duration<double>(std::chrono::hours(24 * 365 * 100)).count();
	const auto Deadline = TimeoutSeconds >= MaxSeconds
	                          ? std::chrono::steady_clock::time_point::max()
	                          : std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(TimeoutSeconds));
	for (;;)
	{
		Tick();
		if (Condition())
		{
			return true;
		}
		const auto Now = std::chrono::steady_clock::now();
		if (Now >= Deadline)
		{
			return false;
		}
		auto WakeUp = std::min(Deadline, Now + ConditionPollInterval);
		const double TickerSeconds = FTSTicker::GetCoreTicker().GetSecondsUntilNextFire();
		if (TickerSeconds >= 0.0)
		{
			WakeUp = std::min(WakeUp, Now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(TickerSeconds)));
		}
		std::unique_lock Lock(Mutex);
		WorkPosted.wait_until(Lock, WakeUp, [this]
			{
				return !Queue.empty();
			});
	}
}

double FHostLoop::GetLongestTaskSeconds() const
{
	return GetLongestTask().WallSeconds;
}

FHostTaskCost FHostLoop::GetLongestTask() const
{
	std::scoped_lock Lock(StatsMutex);
	return LongestTask;
}

double FHostLoop::GetMostTaskCpuSeconds() const
{
	std::scoped_lock Lock(StatsMutex);
	return MostTaskCpuSeconds;
}

void FHostLoop::ResetStats()
{
	std::scoped_lock Lock(StatsMutex);
	LongestTask = FHostTaskCost();
	MostTaskCpuSeconds = 0.0;
}

void FHostLoop::RecordTask(const FHostTaskCost& Cost)
{
	std::scoped_lock Lock(StatsMutex);
	if (Cost.WallSeconds > LongestTask.WallSeconds)
	{
		LongestTask = Cost;
	}
	MostTaskCpuSeconds = std::max(MostTaskCpuSeconds, Cost.CpuSeconds);
}
