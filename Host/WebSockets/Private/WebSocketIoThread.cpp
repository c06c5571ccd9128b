#include "WebSocketIoThread.h"

#include "HostThreadPolicy.h"

boost::asio::io_context& FWebSocketIoThread::GetContext()
{
	static FWebSocketIoThread Instance;
	return Instance.Context;
}

FWebSocketIoThread::FWebSocketIoThread()
	: Context(1), KeepRunning(boost::asio::make_work_guard(Context)), Thread([this]
																		  {
																			  GiveWayToTheGameThread();
																			  Context.run();
																		  })
{
}

FWebSocketIoThread::~FWebSocketIoThread()
{
	KeepRunning.reset();
	Context.stop();
	Thread.join();
}
