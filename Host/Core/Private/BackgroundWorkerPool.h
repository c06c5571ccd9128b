#pragma once

#include "CoreTypes.h"
#include "Templates/Function.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

/**
 * Runs background tasks. Every queued task gets a worker at once: when none is idle the pool
 * starts another thread, since a task may hold its worker for a whole session. Idle workers
 * above a small base count exit after a while. Workers run under Linux's batch policy: they get
 * their share of the cores, but a worker that wakes does not preempt the game thread.
 *
 * At process exit, idle workers are joined; workers still running a task are detached and end
 * with the process; queued tasks that no worker has started are dropped. The pool itself is never
 * destroyed, so a detached worker that finishes late still finds it intact.
 */
class FBackgroundWorkerPool
{
public:
	static FBackgroundWorkerPool& Get();

	void Enqueue(TUniqueFunction<void()> Task);

private:
	struct FWorker
	{
		std::thread Thread;
		bool bBusy = false;
		bool bFinished = false;
	};

	static constexpr SIZE_T NumBaseWorkers = 2;
	static constexpr std::chrono::seconds IdleTimeout{10};

	FBackgroundWorkerPool() = default;

	void Run(FWorker& Worker);
	void JoinFinishedWorkers();
	void Shutdown();

	std::mutex Mutex;
	std::condition_variable WorkAvailable;
	std::deque<TUniqueFunction<void()>> Queue;
	// A list, so that a worker's entry stays put while others come and go.
	std::list<FWorker> Workers;
	SIZE_T NumLiveWorkers = 0;
	SIZE_T NumIdleWorkers = 0;
	bool bShuttingDown = false;
};
