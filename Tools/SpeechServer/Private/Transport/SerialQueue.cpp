#include "SerialQueue.h"

#include <boost/asio/post.hpp>

namespace VocalithServer
{
/** The queue's next run while it waits in the worker pool; a run destroyed unrun drops the jobs. */
class FSerialQueue::FPendingRun
{
public:
	explicit FPendingRun(std::shared_ptr<FSerialQueue> InQueue)
		: Queue(std::move(InQueue))
	{
	}

	FPendingRun(const FPendingRun&) = delete;
	FPendingRun& operator=(const FPendingRun&) = delete;

	~FPendingRun()
	{
		if (!bRan)
		{
			Queue->DropJobs();
		}
	}

	void Run()
	{
		bRan = true;
		Queue->RunNext();
	}

private:
	std::shared_ptr<FSerialQueue> Queue;
	bool bRan = false;
};

FSerialQueue::FSerialQueue(boost::asio::any_io_executor InWorkers)
	: Workers(std::move(InWorkers))
{
}

void FSerialQueue::Post(std::function<void()> Job)
{
	std::lock_guard Lock(Mutex);
	Jobs.push_back(std::move(Job));
	if (!bRunning)
	{
		bRunning = true;
		PostRun();
	}
}

void FSerialQueue::PostRun()
{
	boost::asio::post(Workers, [Run = std::make_unique<FPendingRun>(shared_from_this())]
		{
			Run->Run();
		});
}

void FSerialQueue::RunNext()
{
	std::function<void()> Job;
	{
		std::lock_guard Lock(Mutex);
		Job = std::move(Jobs.front());
		Jobs.pop_front();
	}
	Job();
	// The finished job is released before the next runs, so what it held goes away in order.
	Job = nullptr;
	std::lock_guard Lock(Mutex);
	if (Jobs.empty())
	{
		bRunning = false;
		return;
	}
	PostRun();
}

void FSerialQueue::DropJobs()
{
	std::deque<std::function<void()>> Dropped;
	{
		std::lock_guard Lock(Mutex);
		Dropped.swap(Jobs);
		bRunning = false;
	}
	// Outside the lock: a dropped job may hold the last reference to what owns this queue.
}
} // namespace VocalithServer
