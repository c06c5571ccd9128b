#include "WebSocketClient.h"

#include "BlockingOperation.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace VocalithWire
{
namespace Asio = boost::asio;
namespace Beast = boost::beast;
namespace WebSocket = Beast::websocket;

namespace
{
constexpr auto SendTimeout = std::chrono::seconds(30);
constexpr auto CloseTimeout = std::chrono::seconds(5);
// Whatever a server sends is read, so that a test sees it; a runaway message still ends.
constexpr size_t MessageLimit = size_t(1) << 30;

/** Holds the client for one call; a call from a second thread meanwhile is the caller's fault, so it stops the program. */
class FCallHold
{
public:
	explicit FCallHold(std::atomic<bool>& InBusy)
		: Busy(InBusy)
	{
		if (Busy.exchange(true))
		{
			std::fputs("FWebSocketClient: called from a second thread while a call runs; a client serves one thread at a time\n", stderr);
			std::abort();
		}
	}
	FCallHold(const FCallHold&) = delete;
	FCallHold& operator=(const FCallHold&) = delete;
	~FCallHold()
	{
		Busy = false;
	}

private:
	std::atomic<bool>& Busy;
};
} // namespace

struct FWebSocketClient::FImpl
{
	Asio::io_context Io;
	WebSocket::stream<Beast::tcp_stream> Socket{Io};
	std::atomic<bool> bBusy = false;

	void CancelSocket()
	{
		Beast::get_lowest_layer(Socket).cancel();
	}

	bool Write(const void* InData, size_t InSize)
	{
		return !RunWithDeadline(
			Io, SendTimeout, [&](auto Handler)
			{
				Socket.async_write(Asio::buffer(InData, InSize), Handler);
			},
			[this]
			{
				CancelSocket();
			});
	}
};

FHeaderFields MakeUpgradeHeaders()
{
	return {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}, {"Sec-WebSocket-Version", "13"}};
}

FWebSocketClient::FWebSocketClient()
	: Impl(std::make_unique<FImpl>())
{
}

FWebSocketClient::FWebSocketClient(FWebSocketClient&& Other) noexcept = default;
FWebSocketClient& FWebSocketClient::operator=(FWebSocketClient&& Other) noexcept = default;
FWebSocketClient::~FWebSocketClient() = default;

bool FWebSocketClient::Connect(uint16_t InPort, std::string_view InPath, std::string& OutError, std::chrono::milliseconds InTimeout)
{
	const FCallHold Hold(Impl->bBusy);
	Beast::tcp_stream& Stream = Beast::get_lowest_layer(Impl->Socket);
	Stream.expires_after(InTimeout);
	if (const Beast::error_code Error = RunOperation(Impl->Io, [&](auto Handler)
			{
				Stream.async_connect(LocalEndpoint(InPort), Handler);
			}))
	{
		OutError = "connect: " + Error.message();
		return false;
	}
	Stream.expires_never();
	WebSocket::stream_base::timeout Timeouts = WebSocket::stream_base::timeout::suggested(Beast::role_type::client);
	Timeouts.handshake_timeout = InTimeout;
	Impl->Socket.set_option(Timeouts);
	Impl->Socket.auto_fragment(false);
	Impl->Socket.read_message_max(MessageLimit);
	if (const Beast::error_code Error = RunOperation(Impl->Io, [&](auto Handler)
			{
				Impl->Socket.async_handshake("127.0.0.1:" + std::to_string(InPort), std::string(InPath), Handler);
			}))
	{
		OutError = "handshake: " + Error.message();
		return false;
	}
	return true;
}

bool FWebSocketClient::SendText(std::string_view InText)
{
	const FCallHold Hold(Impl->bBusy);
	Impl->Socket.text(true);
	return Impl->Write(InText.data(), InText.size());
}

bool FWebSocketClient::SendBinary(std::span<const uint8_t> InData)
{
	const FCallHold Hold(Impl->bBusy);
	Impl->Socket.binary(true);
	return Impl->Write(InData.data(), InData.size());
}

bool FWebSocketClient::SendBinary(std::string_view InData)
{
	const FCallHold Hold(Impl->bBusy);
	Impl->Socket.binary(true);
	return Impl->Write(InData.data(), InData.size());
}

std::optional<FWebSocketMessage> FWebSocketClient::Receive(std::chrono::milliseconds InTimeout)
{
	const FCallHold Hold(Impl->bBusy);
	Beast::flat_buffer Buffer;
	const Beast::error_code Error = RunWithDeadline(
		Impl->Io, InTimeout, [&](auto Handler)
		{
			Impl->Socket.async_read(Buffer, Handler);
		},
		[this]
		{
			Impl->CancelSocket();
		});
	if (Error)
	{
		if (Error == WebSocket::error::closed)
		{
			bClosedByServer = true;
			CloseCode = Impl->Socket.reason().code;
			CloseReason = std::string(Impl->Socket.reason().reason.data(), Impl->Socket.reason().reason.size());
		}
		return std::nullopt;
	}
	return FWebSocketMessage{Impl->Socket.got_text(), Beast::buffers_to_string(Buffer.data())};
}

void FWebSocketClient::Close(uint16_t InCode)
{
	const FCallHold Hold(Impl->bBusy);
	if (!Impl->Socket.is_open())
	{
		return;
	}
	RunWithDeadline(
		Impl->Io, CloseTimeout, [&](auto Handler)
		{
			Impl->Socket.async_close(WebSocket::close_reason(InCode), Handler);
		},
		[this]
		{
			Impl->CancelSocket();
		});
}

void FWebSocketClient::Abandon()
{
	const FCallHold Hold(Impl->bBusy);
	Beast::error_code Ignored;
	auto& Socket = Beast::get_lowest_layer(Impl->Socket).socket();
	// Linger zero makes the close a reset, as when a process dies.
	Socket.set_option(Asio::socket_base::linger(true, 0), Ignored);
	Socket.close(Ignored);
}
} // namespace VocalithWire
