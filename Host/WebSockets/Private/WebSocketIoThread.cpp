#include "WebSocketIoThread.h"

#include "HostThreadPolicy.h"

#include <openssl/ssl.h>

boost::asio::io_context& FWebSocketIoThread::GetContext()
{
	// OpenSSL is set up before the thread, so that its clean-up at exit runs after the thread has
	// been joined and has given back what OpenSSL kept for it (wss:// sessions' error queue and
	// random generators); the other way round, the thread's part stayed allocated.
	[[maybe_unused]] static const bool bTlsReady = OPENSSL_init_ssl(0, nullptr) == 1;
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
