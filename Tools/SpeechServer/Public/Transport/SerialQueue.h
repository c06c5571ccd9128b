#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace VocalithServer
{
/**
 * Runs jobs one at a time, in the order posted, on a worker executor: the speech work of
 * one session must stay in order while sessions share the workers. Each job gets a post of
 * its own, so a busy session does not hold a worker from the others.
 * (An asio strand would do the same, but its state belongs to the worker pool and must
 * not outlive it, while sessions can.)
 * Jobs still queued when the worker pool drops the queue's run unrun (a pool stopped at
 * shutdown) are dropped with it, so that a job holding the queue's owner frees it.
 */
class FSerialQueue : public std::enable_shared_from_this<FSerialQueue>
{
public:
	explicit FSerialQueue(boost::asio::any_io_executor InWorkers);

	void Post(std::function<void()> Job);

private:
	class FPendingRun;

	/** Posts the run of the next job (Mutex held). */
	void PostRun();
	void RunNext();
	void DropJobs();

	boost::asio::any_io_executor Workers;
	std::mutex Mutex;
	std::deque<std::function<void()>> Jobs;
	bool bRunning = false;
};
} // namespace VocalithServer
