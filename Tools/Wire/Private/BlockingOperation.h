#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include <chrono>
#include <cstdint>

namespace VocalithWire
{
/** 127.0.0.1:InPort, the only address the wire's clients contact. */
inline boost::asio::ip::tcp::endpoint LocalEndpoint(uint16_t InPort)
{
	return {boost::asio::ip::make_address_v4("127.0.0.1"), InPort};
}

/**
 * Runs one asynchronous operation to its end on InIo; InStart begins it with the handler it is
 * given. Only until then: timers that a WebSocket stream keeps for itself must not hold the caller.
 */
template<typename StartType>
boost::beast::error_code RunOperation(boost::asio::io_context& InIo, StartType&& InStart)
{
	boost::beast::error_code Result;
	bool bFinished = false;
	InStart([&](boost::beast::error_code Error, auto&&...)
		{
			Result = Error;
			bFinished = true;
		});
	InIo.restart();
	while (!bFinished && InIo.run_one() > 0)
	{
	}
	return Result;
}

/** As RunOperation, but InCancel (which must cancel the socket) runs when InTimeout passes first. */
template<typename StartType, typename CancelType>
boost::beast::error_code RunWithDeadline(boost::asio::io_context& InIo, std::chrono::milliseconds InTimeout, StartType&& InStart, CancelType&& InCancel)
{
	boost::beast::error_code Result;
	bool bFinished = false;
	bool bTimerDone = false;
	boost::asio::steady_timer Timer(InIo, InTimeout);
	Timer.async_wait([&](boost::beast::error_code Error)
		{
			bTimerDone = true;
			if (!Error && !bFinished)
			{
				InCancel();
			}
		});
	InStart([&](boost::beast::error_code Error, auto&&...)
		{
			Result = Error;
			bFinished = true;
			Timer.cancel();
		});
	InIo.restart();
	while (!(bFinished && bTimerDone) && InIo.run_one() > 0)
	{
	}
	return Result;
}
} // namespace VocalithWire
