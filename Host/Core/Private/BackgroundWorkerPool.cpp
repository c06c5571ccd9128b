#include "BackgroundWorkerPool.h"

#include "HostThreadPolicy.h"

#include <cstdlib>
#include <vector>

FBackgroundWorkerPool& FBackgroundWorkerPool::Get()
{
	static FBackgroundWorkerPool* const Instance = []
	{
		FBackgroundWorkerPool* Pool = new FBackgroundWorkerPool();
		// Registered on first use, so it runs before the statics that existed by then are destroyed.
		std::atexit([]
			{
				Get().Shutdown();
			});
		return Pool;
	}();
	return *Instance;
}

void FBackgroundWorkerPool::Enqueue(TUniqueFunction<void()> Task)
{
	std::scoped_lock Lock(Mutex);
	if (bShuttingDown)
	{
		return;
	}
	JoinFinishedWorkers();
	Queue.push_back(MoveTemp(Task));
	// Each queued task needs a worker of its own that is free to take it.
	if (NumIdleWorkers < Queue.size())
	{
		FWorker& Worker = Workers.emplace_back();
		++NumLiveWorkers;
		Worker.Thread = std::thread([this, &Worker]
			{
				GiveWayToTheGameThread();
				Run(Worker);
			});
	}
	else
	{
		WorkAvailable.notify_one();
	}
}

void FBackgroundWorkerPool::Run(FWorker& Worker)
{
	std::unique_lock Lock(Mutex);
	for (;;)
	{
		++NumIdleWorkers;
		const bool bHasWork = WorkAvailable.wait_for(Lock, IdleTimeout, [this]
			{
				return bShuttingDown || !Queue.empty();
			});
		--NumIdleWorkers;
		if (bShuttingDown || (!bHasWork && NumLiveWorkers > NumBaseWorkers))
		{
			break;
		}
		if (!bHasWork)
		{
			continue;
		}
		TUniqueFunction<void()> Task = MoveTemp(Queue.front());
		Queue.pop_front();
		Worker.bBusy = true;
		Lock.unlock();
		Task();
		Task.Reset();
		Lock.lock();
		Worker.bBusy = false;
	}
	--NumLiveWorkers;
	Worker.bFinished = true;
}

void FBackgroundWorkerPool::JoinFinishedWorkers()
{
	// A finished worker has nothing left to do but return, so joining it under the lock is brief.
	std::erase_if(Workers,
		[](FWorker& Worker)
		{
			if (Worker.bFinished && Worker.Thread.joinable())
			{
				Worker.Thread.join();
			}
			return Worker.bFinished;
		});
}

void FBackgroundWorkerPool::Shutdown()
{
	std::vector<std::thread*> ToJoin;
	{
		std::scoped_lock Lock(Mutex);
		bShuttingDown = true;
		for (FWorker& Worker : Workers)
		{
			if (!Worker.Thread.joinable())
			{
				continue;
			}
			if (Worker.bBusy)
			{
				Worker.Thread.detach();
			}
			else
			{
				ToJoin.push_back(&Worker.Thread);
			}
		}
	}
	WorkAvailable.notify_all();
	for (std::thread* Thread : ToJoin)
	{
		Thread->join();
	}
}
