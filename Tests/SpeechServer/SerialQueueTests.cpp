#include "SerialQueue.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <vector>

namespace VocalithServer
{
namespace
{
TEST(SerialQueue, RunsJobsOneAtATimeInTheirOrderOnSharedWorkers)
{
	boost::asio::thread_pool Workers(4);
	const auto Queue = std::make_shared<FSerialQueue>(Workers.get_executor());
	std::vector<int> Order;
	std::atomic<int> Running = 0;
	bool bOverlapped = false;
	constexpr int JobCount = 200;
	std::latch Done(JobCount);
	for (int Index = 0; Index < JobCount; ++Index)
	{
		Queue->Post([&, Index]
			{
				bOverlapped |= ++Running > 1;
				Order.push_back(Index);
				--Running;
				Done.count_down();
			});
	}
	Done.wait();
	Workers.join();
	EXPECT_FALSE(bOverlapped);
	ASSERT_EQ(Order.size(), static_cast<size_t>(JobCount));
	for (int Index = 0; Index < JobCount; ++Index)
	{
		EXPECT_EQ(Order[Index], Index);
	}
}

/** Owns a queue, as a session does, whose jobs hold the owner. */
struct FQueueOwner
{
	std::shared_ptr<FSerialQueue> Work;
};

TEST(SerialQueue, JobsLeftWhenTheWorkersStopLetGoOfTheirOwner)
{
	std::weak_ptr<FQueueOwner> Watched;
	{
		boost::asio::thread_pool Workers(1);
		std::latch Blocked(1);
		std::latch Release(1);
		// The only worker is busy, so the queue's run waits in the pool when it is stopped.
		boost::asio::post(Workers, [&]
			{
				Blocked.count_down();
				Release.wait();
			});
		Blocked.wait();
		auto Owner = std::make_shared<FQueueOwner>();
		Owner->Work = std::make_shared<FSerialQueue>(Workers.get_executor());
		Owner->Work->Post([Owner] {});
		Owner->Work->Post([Owner] {});
		Watched = Owner;
		Owner.reset();
		Workers.stop();
		Release.count_down();
		Workers.join();
	}
	EXPECT_TRUE(Watched.expired());
}
} // namespace
} // namespace VocalithServer
