#pragma once

#include "CoreTypes.h"
#include "HostTaskCost.h"
#include "Templates/Function.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/**
 * The host's game-thread loop, which stands in for the engine's frame loop. The game thread is
 * the thread that loads Core, that is the program's main thread. Work posted from any thread runs on the game thread, one task at a time, in order,
 * when the game thread ticks; each tick then ticks the core FTSTicker. The loop is never destroyed, so posting stays safe until exit.
 */
class CORE_API FHostLoop
{
public:
	static FHostLoop& Get();

	/** Makes the calling thread the game thread, unless one was chosen before (Core's loading does). */
	static void Initialize();

	bool IsGameThread() const;

	/** Queues Task for the game thread; callable from any thread. */
	void Post(TUniqueFunction<void()> Task);

	/**
	 * Runs every task queued before the call (tasks they queue wait for the next tick) and returns
	 * how many ran, then fires the core ticker's delegates that are due. Game thread only.
	 */
	int32 Tick();

	/**
	 * Ticks until Condition holds or TimeoutSeconds pass, sleeping while there is no work and no
	 * ticker delegate is due, and returns whether Condition held. Condition is checked after every
	 * tick. Game thread only.
	 */
	bool TickUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds);

	/** The longest time one game-thread task took since the last ResetStats. */
	double GetLongestTaskSeconds() const;

	/** The cost of that longest task: its wall time (as GetLongestTaskSeconds), its CPU time and its context switches. */
	FHostTaskCost GetLongestTask() const;

	/** The most CPU time one game-thread task took since the last ResetStats, whether or not it was the longest. */
	double GetMostTaskCpuSeconds() const;

	void ResetStats();

	/** Counts one game-thread task towards the statistics (the ticker's delegates). */
	void RecordTask(const FHostTaskCost& Cost);

private:
	FHostLoop();

	const std::thread::id GameThreadId;
	mutable std::mutex Mutex;
	std::condition_variable WorkPosted;
	std::deque<TUniqueFunction<void()>> Queue;
	mutable std::mutex StatsMutex;
	FHostTaskCost LongestTask;
	double MostTaskCpuSeconds = 0.0;
};
