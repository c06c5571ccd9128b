#include "TestServer.h"

#include "ConnectionServing.h"
#include "ServerState.h"
#include "TlsIdentity.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <sys/socket.h>

#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace VocalithTest
{
namespace Net = boost::asio;
using FTcp = Net::ip::tcp;

/** The listening socket, the accepting thread and one thread per connection. */
class FTestServerThreads
{
public:
	explicit FTestServerThreads(std::shared_ptr<FServerState> InState)
		: State(std::move(InState)), Acceptor(IoContext)
	{
	}

	void UseTls(const std::string& CertificatePem, const std::string& PrivateKeyPem)
	{
		TlsContext.emplace(Net::ssl::context::tls_server);
		TlsContext->use_certificate_chain(Net::buffer(CertificatePem));
		TlsContext->use_private_key(Net::buffer(PrivateKeyPem), Net::ssl::context::pem);
	}

	bool Listen(uint16_t& OutPort)
	{
		boost::system::error_code Error;
		const FTcp::endpoint Endpoint(Net::ip::make_address_v4("127.0.0.1"), 0);
		Acceptor.open(Endpoint.protocol(), Error);
		if (!Error)
		{
			Acceptor.bind(Endpoint, Error);
		}
		if (!Error)
		{
			Acceptor.listen(Net::socket_base::max_listen_connections, Error);
		}
		if (Error)
		{
			return false;
		}
		OutPort = Acceptor.local_endpoint().port();
		AcceptorHandle = Acceptor.native_handle();
		AcceptThread = std::thread([this]
			{
				AcceptLoop();
			});
		return true;
	}

	void Stop()
	{
		State->StopSignal.Raise();
		if (AcceptThread.joinable())
		{
			// Shutting a listening socket down wakes the blocked accept on Linux.
			::shutdown(AcceptorHandle, SHUT_RDWR);
			AcceptThread.join();
		}
		std::list<FConnection> Remaining;
		{
			std::lock_guard Lock(Mutex);
			Remaining.swap(Connections);
		}
		for (FConnection& Connection : Remaining)
		{
			Connection.Slot->Interrupt();
		}
		for (FConnection& Connection : Remaining)
		{
			Connection.Thread.join();
		}
		boost::system::error_code Error;
		Acceptor.close(Error);
	}

private:
	struct FConnection
	{
		std::shared_ptr<FConnectionSlot> Slot;
		std::thread Thread;
	};

	void AcceptLoop()
	{
		while (!State->StopSignal.IsRaised())
		{
			FTcp::socket Socket(IoContext);
			boost::system::error_code Error;
			Acceptor.accept(Socket, Error);
			if (Error)
			{
				if (State->StopSignal.IsRaised())
				{
					return;
				}
				continue;
			}
			// Small scripted pieces must leave at once, not when Nagle's algorithm lets them.
			Socket.set_option(FTcp::no_delay(true), Error);
			auto Slot = std::make_shared<FConnectionSlot>(std::move(Socket), State->BeginConnection());
			std::lock_guard Lock(Mutex);
			JoinFinished();
			Connections.push_back({Slot, std::thread([this, Slot]
											 {
												 Serve(*Slot);
											 })});
		}
	}

	void Serve(FConnectionSlot& Slot)
	{
		if (TlsContext)
		{
			Net::ssl::stream<FTcp::socket&> Stream(Slot.GetSocket(), *TlsContext);
			boost::system::error_code Error;
			Stream.handshake(Net::ssl::stream_base::server, Error);
			if (!Error)
			{
				ServeConnection(Stream, Slot, *State);
			}
		}
		else
		{
			ServeConnection(Slot.GetSocket(), Slot, *State);
		}
		Slot.CloseSocket();
		Slot.bFinished = true;
	}

	// Called with Mutex held; keeps a long test from piling up ended threads.
	void JoinFinished()
	{
		for (auto Connection = Connections.begin(); Connection != Connections.end();)
		{
			if (Connection->Slot->bFinished)
			{
				Connection->Thread.join();
				Connection = Connections.erase(Connection);
			}
			else
			{
				++Connection;
			}
		}
	}

	std::shared_ptr<FServerState> State;
	Net::io_context IoContext;
	FTcp::acceptor Acceptor;
	std::optional<Net::ssl::context> TlsContext;
	int AcceptorHandle = -1;
	std::thread AcceptThread;
	std::mutex Mutex;
	std::list<FConnection> Connections;
};

FTestServer::FTestServer()
	: State(std::make_shared<FServerState>())
{
}

FTestServer::~FTestServer()
{
	Stop();
}

bool FTestServer::Start()
{
	if (Threads || State->StopSignal.IsRaised())
	{
		return false;
	}
	Threads = std::make_unique<FTestServerThreads>(State);
	if (!CertificatePem.empty())
	{
		Threads->UseTls(CertificatePem, PrivateKeyPem);
	}
	if (!Threads->Listen(Port))
	{
		Threads.reset();
		return false;
	}
	return true;
}

void FTestServer::Stop()
{
	if (Threads)
	{
		Threads->Stop();
		Threads.reset();
	}
}

void FTestServer::EnableTls()
{
	FTlsIdentity Identity = MakeSelfSignedIdentity();
	CertificatePem = std::move(Identity.CertificatePem);
	PrivateKeyPem = std::move(Identity.PrivateKeyPem);
}

std::string FTestServer::GetBaseUrl() const
{
	return (CertificatePem.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(Port);
}

std::string FTestServer::GetWebSocketUrl(std::string_view Path) const
{
	return (CertificatePem.empty() ? "ws://127.0.0.1:" : "wss://127.0.0.1:") + std::to_string(Port) + std::string(Path);
}

void FTestServer::OnHttp(std::string Method, std::string Path, FHttpHandler Handler)
{
	State->SetHttpRoute(std::move(Method), std::move(Path), std::move(Handler));
}

void FTestServer::OnHttpDefault(FHttpHandler Handler)
{
	State->SetHttpDefault(std::move(Handler));
}

void FTestServer::OnWebSocket(std::string Path, FWebSocketScript Script)
{
	State->SetWebSocketRoute(std::move(Path), std::move(Script));
}

void FTestServer::OnWebSocketDefault(FWebSocketScript Script)
{
	State->SetWebSocketDefault(std::move(Script));
}

std::vector<FRecordedRequest> FTestServer::GetRequests() const
{
	return State->GetRequests();
}

bool FTestServer::WaitForRequests(size_t Count, std::chrono::milliseconds Timeout) const
{
	return State->WaitForRequests(Count, Timeout);
}

std::vector<FRecordedFrame> FTestServer::GetFrames() const
{
	return State->GetFrames();
}

bool FTestServer::WaitForFrames(size_t Count, std::chrono::milliseconds Timeout) const
{
	return State->WaitForFrames(Count, Timeout);
}

int FTestServer::GetConnectionCount() const
{
	return State->GetConnectionCount();
}
} // namespace VocalithTest
