#include "Listener.h"

#include "HttpSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>

namespace VocalithServer
{
FListener::FListener(boost::asio::io_context& InIo, FServerContext& InContext)
	: Io(InIo), Context(InContext), Acceptor(boost::asio::make_strand(InIo)), RetryTimer(Acceptor.get_executor())
{
}

bool FListener::Open(const boost::asio::ip::tcp::endpoint& Endpoint, std::string& OutError)
{
	boost::system::error_code Error;
	Acceptor.open(Endpoint.protocol(), Error);
	if (!Error)
	{
		Acceptor.set_option(boost::asio::socket_base::reuse_address(true), Error);
	}
	if (!Error)
	{
		Acceptor.bind(Endpoint, Error);
	}
	if (!Error)
	{
		Acceptor.listen(boost::asio::socket_base::max_listen_connections, Error);
	}
	if (Error)
	{
		OutError = "cannot listen on " + Endpoint.address().to_string() + ":" + std::to_string(Endpoint.port()) + ": " + Error.message();
		return false;
	}
	return true;
}

void FListener::Run()
{
	boost::asio::dispatch(Acceptor.get_executor(), [Self = shared_from_this()]
		{
			Self->Accept();
		});
}

void FListener::Close()
{
	boost::asio::dispatch(Acceptor.get_executor(), [Self = shared_from_this()]
		{
			boost::system::error_code Ignored;
			Self->Acceptor.close(Ignored);
			Self->RetryTimer.cancel();
		});
}

uint16_t FListener::GetPort() const
{
	boost::system::error_code Ignored;
	return Acceptor.local_endpoint(Ignored).port();
}

void FListener::Accept()
{
	Acceptor.async_accept(boost::asio::make_strand(Io), [Self = shared_from_this()](boost::system::error_code Error, boost::asio::ip::tcp::socket Socket)
		{
			if (Error == boost::asio::error::operation_aborted || !Self->Acceptor.is_open())
			{
				return;
			}
			if (Error)
			{
				// Out of file descriptors, most likely: wait a little instead of spinning.
				Self->RetryTimer.expires_after(std::chrono::milliseconds(100));
				Self->RetryTimer.async_wait([Self](boost::system::error_code)
					{
						Self->Accept();
					});
				return;
			}
			{
				std::optional<FCountedSlot> Connection = FCountedSlot::TryTake(Self->Context.Connections, Self->Context.Options.MaxConnections);
				if (Connection)
				{
					// Small answers and audio pieces go out at once instead of waiting for the peer's delayed acknowledgement.
					boost::system::error_code Ignored;
					Socket.set_option(boost::asio::ip::tcp::no_delay(true), Ignored);
					std::make_shared<FHttpSession>(std::move(Socket), Self->Context, std::move(*Connection))->Run();
				}
				else if (std::optional<FCountedSlot> Refusal = FCountedSlot::TryTake(Self->Context.Refusals, Self->Context.Options.MaxRefusals))
				{
					// Over the limit: the client is told so (503, or a WebSocket close) instead of finding the line dropped.
					std::make_shared<FHttpSession>(std::move(Socket), Self->Context, std::move(*Refusal), true)->Run();
				}
				else
				{
					// Far over the limit: even telling is too much.
					boost::system::error_code Ignored;
					Socket.close(Ignored);
				}
			}
			Self->Accept();
		});
}
} // namespace VocalithServer
