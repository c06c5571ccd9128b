#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace VocalithServer
{
/**
 * One thread that runs the calls given to it, in order, for as long as this object lives. A
 * worker asks to be killed when its parent ends, and for Linux that parent is the thread that
 * started it, not its process: workers started here go with their pool, not with whichever
 * request thread (or short-lived thread of an embedding program) happened to start them.
 */
class FSpawningThread
{
public:
	FSpawningThread()
		: Thread([this]
			{
				Serve();
			})
	{
	}

	FSpawningThread(const FSpawningThread&) = delete;
	FSpawningThread& operator=(const FSpawningThread&) = delete;

	~FSpawningThread()
	{
		{
			std::lock_guard Lock(Mutex);
			bStopping = true;
		}
		Wake.notify_one();
		Thread.join();
	}

	/** Runs Call on the thread and returns what it returned. */
	template<typename TCall>
	auto Run(TCall&& Call)
	{
		std::packaged_task<decltype(Call())()> Task(std::forward<TCall>(Call));
		auto Result = Task.get_future();
		{
			std::lock_guard Lock(Mutex);
			Calls.push_back([&Task]
				{
					Task();
				});
		}
		Wake.notify_one();
		return Result.get();
	}

private:
	void Serve()
	{
		std::unique_lock Lock(Mutex);
		for (;;)
		{
			Wake.wait(Lock, [this]
				{
					return bStopping || !Calls.empty();
				});
			if (Calls.empty())
			{
				return;
			}
			std::function<void()> Call = std::move(Calls.front());
			Calls.pop_front();
			Lock.unlock();
			Call();
			Lock.lock();
		}
	}

	std::mutex Mutex;
	std::condition_variable Wake;
	std::deque<std::function<void()>> Calls;
	bool bStopping = false;
	// Last, so that it starts once the members it uses exist.
	std::thread Thread;
};
} // namespace VocalithServer
