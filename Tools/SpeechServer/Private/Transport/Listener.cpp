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

std::future<void> FListener::Close(bool bInServePending)
{
	auto Closed = std::make_shared<std::promise<void>>();
	boost::asio::dispatch(Acceptor.get_executor(), [Self = shared_from_this(), bInServePending, Closed]
		{
			boost::system::error_code Ignored;
			if (bInServePending && Self->Acceptor.is_open())
			{
				// Clients whose connection the system completed think they are being served; closing
			    // would reset them.
				Self->Acceptor.non_blocking(true, Ignored);
				for (;;)
				{
					boost::system::error_code Error;
					boost::asio::ip::tcp::socket Socket(boost::asio::make_strand(Self->Io));
					Self->Acceptor.accept(Socket, Error);
					if (Error)
					{
						break;
					}
					Self->Admit(std::move(Socket));
				}
			}
			Self->Acceptor.close(Ignored);
			Self->RetryTimer.cancel();
			Closed->set_value();
		});
	return Closed->get_future();
}

void FListener::Admit(boost::asio::ip::tcp::socket Socket)
{
	boost::system::error_code Ignored;
	const boost::asio::ip::address Peer = Socket.remote_endpoint(Ignored).address();
	const int PeerLimit = Context.Options.MaxConnectionsPerPeer;
	std::optional<FPeerCounter::FSlot> PeerSlot = Context.PeerConnections.TryTake(Peer, PeerLimit);
	std::optional<FCountedSlot> Connection = PeerSlot ? FCountedSlot::TryTake(Context.Connections, Context.Options.MaxConnections) : std::nullopt;
	if (Connection)
	{
		Connection->HoldAlso(std::move(*PeerSlot));
		// Small answers and audio pieces go out at once instead of waiting for the peer's delayed acknowledgement.
		Socket.set_option(boost::asio::ip::tcp::no_delay(true), Ignored);
		std::make_shared<FHttpSession>(std::move(Socket), Context, std::move(*Connection))->Run();
	}
	else if (std::optional<FCountedSlot> Refusal = FCountedSlot::TryTake(Context.Refusals, Context.Options.MaxRefusals))
	{
		// Over a limit: the client is told so (503, or a WebSocket close) instead of finding the line dropped.
		FConnectionRefusal Why;
		if (PeerSlot)
		{
			Why.Reason = "server busy: all connection slots are taken, try again later";
		}
		else
		{
			Why.Kind = ERefusal::PeerConnections;
			Why.Reason = "server busy: " + std::to_string(PeerLimit) + " connections from one address at once, try again later";
			Why.Note = "connections from " + Peer.to_string() + " at their limit of " + std::to_string(PeerLimit);
		}
		Context.Metrics->CountRefusal(Why.Kind);
		std::make_shared<FHttpSession>(std::move(Socket), Context, std::move(*Refusal), std::move(Why))->Run();
	}
	else
	{
		// Far over the limit: even telling is too much.
		Context.Metrics->CountRefusal(ERefusal::Unanswered);
		Socket.close(Ignored);
	}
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
			// A connection accepted as the listener closed is served all the same: its client was told it is.
			if (!Error)
			{
				Self->Admit(std::move(Socket));
			}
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
			Self->Accept();
		});
}
} // namespace VocalithServer
