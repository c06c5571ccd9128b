#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <mutex>

namespace VocalithTest
{
class FServerState;

/**
 * One accepted TCP connection. Its thread does all the I/O; Stop only shuts the descriptor
 * down, which wakes any blocked read or write, and never after the thread has closed it.
 */
class FConnectionSlot
{
public:
	FConnectionSlot(boost::asio::ip::tcp::socket InSocket, int InIndex);

	/** From the thread that serves the connection. */
	boost::asio::ip::tcp::socket& GetSocket() { return Socket; }
	int GetIndex() const { return Index; }
	void CloseSocket();

	/** From any thread: wakes the serving thread's blocked I/O. */
	void Interrupt();

	std::atomic<bool> bFinished = false;

private:
	boost::asio::ip::tcp::socket Socket;
	const int NativeHandle;
	const int Index;
	std::mutex Mutex;
	bool bClosed = false;
};

/** Serves HTTP requests on Stream until the connection ends, passing upgrades to a WebSocket session. */
template<class TStream>
void ServeConnection(TStream& Stream, FConnectionSlot& Slot, FServerState& State);
} // namespace VocalithTest
