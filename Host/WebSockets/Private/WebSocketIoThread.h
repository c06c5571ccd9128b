#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>

/** The one thread on which every WebSocket of the process does its network work. */
class FWebSocketIoThread
{
public:
	/** Started on first use, stopped and joined when the process exits. */
	static boost::asio::io_context& GetContext();

	FWebSocketIoThread(const FWebSocketIoThread&) = delete;
	FWebSocketIoThread& operator=(const FWebSocketIoThread&) = delete;

private:
	FWebSocketIoThread();
	~FWebSocketIoThread();

	boost::asio::io_context Context;
	boost::asio::executor_work_guard<boost::asio::io_context::executor_type> KeepRunning;
	std::thread Thread;
};
