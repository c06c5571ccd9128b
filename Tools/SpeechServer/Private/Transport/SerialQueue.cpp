#include "SerialQueue.h"

#include <boost/asio/post.hpp>

namespace VocalithServer
{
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
		boost::asio::post(Workers, [Self = shared_from_this()]
			{
				Self->RunNext();
			});
	}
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
	boost::asio::post(Workers, [Self = shared_from_this()]
		{
			Self->RunNext();
		});
}
} // namespace VocalithServer
