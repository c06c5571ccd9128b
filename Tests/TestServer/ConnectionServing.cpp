#include "ConnectionServing.h"

#include "ServerState.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

namespace VocalithTest
{
namespace
{
namespace Net = boost::asio;
namespace Beast = boost::beast;
namespace Http = boost::beast::http;
namespace WebSocket = boost::beast::websocket;
using FRequest = Http::request<Http::string_body>;

// Big enough for the fault suites' 50 MB bodies, with room to spare.
constexpr uint64_t MaxBodyBytes = uint64_t(1) << 30;
constexpr uint32_t MaxHeaderBytes = 1 << 20;
constexpr size_t MaxMessageBytes = size_t(1) << 30;

FRecordedRequest ToRecord(const FRequest& Request, int Connection)
{
	FRecordedRequest Record;
	Record.Method = std::string(Request.method_string());
	Record.Target = std::string(Request.target());
	Record.Path = Record.Target.substr(0, Record.Target.find('?'));
	for (const auto& Field : Request)
	{
		Record.Headers.emplace_back(std::string(Field.name_string()), std::string(Field.value()));
	}
	Record.Body = Request.body();
	Record.bWebSocketUpgrade = WebSocket::is_upgrade(Request);
	Record.Connection = Connection;
	return Record;
}

template<class TStream>
class THttpLink final : public IHttpLink
{
public:
	THttpLink(TStream& InStream, FConnectionSlot& InSlot)
		: Stream(InStream), Slot(InSlot)
	{
	}

	bool Write(std::string_view Bytes) override
	{
		Beast::error_code Error;
		Net::write(Stream, Net::buffer(Bytes.data(), Bytes.size()), Error);
		return !Error;
	}

	void Cut() override { Slot.CloseSocket(); }

	void WaitForPeerClose() override
	{
		char Scratch[4096];
		Beast::error_code Error;
		while (!Error)
		{
			Stream.read_some(Net::buffer(Scratch), Error);
		}
	}

private:
	TStream& Stream;
	FConnectionSlot& Slot;
};

template<class TStream>
class TWebSocketPeer final : public FWebSocketPeer
{
public:
	TWebSocketPeer(WebSocket::stream<TStream&>& InSocket, FConnectionSlot& InSlot, FServerState& InState, FRecordedRequest InHandshake, int InSession)
		: Socket(InSocket), Slot(InSlot), State(InState), Handshake(std::move(InHandshake)), Session(InSession)
	{
	}

	void SendText(std::string_view Bytes) override { Send(Bytes, true); }
	void SendBinary(std::string_view Bytes) override { Send(Bytes, false); }

	bool SendRaw(std::string_view Bytes) override
	{
		if (!bOpen)
		{
			return false;
		}
		Beast::error_code Error;
		Net::write(Socket.next_layer(), Net::buffer(Bytes.data(), Bytes.size()), Error);
		bOpen = !Error;
		return bOpen;
	}

	void Close(uint16_t Code, std::string_view Reason) override
	{
		if (!bOpen)
		{
			return;
		}
		bOpen = false;
		Beast::error_code Error;
		WebSocket::close_reason CloseReason;
		CloseReason.code = Code;
		CloseReason.reason.assign(Reason.data(), std::min(Reason.size(), CloseReason.reason.max_size()));
		Socket.close(CloseReason, Error);
		if (!Error)
		{
			RecordClose();
		}
	}

	void Drop() override
	{
		bOpen = false;
		Slot.CloseSocket();
	}

	void StopReading() override { bReading = false; }
	bool Sleep(std::chrono::milliseconds Duration) override { return State.StopSignal.Sleep(Duration); }
	bool IsOpen() const override { return bOpen; }
	int GetSession() const override { return Session; }
	const FRecordedRequest& GetHandshake() const override { return Handshake; }

	/** Reads and records one message (skipping those sent after StopReading); false when the session has ended. */
	bool Receive(FRecordedFrame& OutFrame)
	{
		Beast::flat_buffer Buffer;
		Beast::error_code Error;
		do
		{
			Buffer.clear();
			Socket.read(Buffer, Error);
		} while (!Error && !bReading);
		if (Error == WebSocket::error::closed)
		{
			bOpen = false;
			RecordClose();
			return false;
		}
		if (Error)
		{
			bOpen = false;
			return false;
		}
		OutFrame = MakeFrame(Socket.got_text() ? EFrameKind::Text : EFrameKind::Binary, Beast::buffers_to_string(Buffer.data()));
		State.Record(OutFrame);
		return true;
	}

private:
	void Send(std::string_view Bytes, bool bText)
	{
		if (!bOpen)
		{
			return;
		}
		Socket.text(bText);
		Beast::error_code Error;
		Socket.write(Net::buffer(Bytes.data(), Bytes.size()), Error);
		if (Error)
		{
			bOpen = false;
		}
	}

	FRecordedFrame MakeFrame(EFrameKind Kind, std::string Bytes) const
	{
		FRecordedFrame Frame;
		Frame.Session = Session;
		Frame.Path = Handshake.Path;
		Frame.Kind = Kind;
		Frame.Bytes = std::move(Bytes);
		return Frame;
	}

	void RecordClose()
	{
		FRecordedFrame Frame = MakeFrame(EFrameKind::Close, std::string(Socket.reason().reason.data(), Socket.reason().reason.size()));
		Frame.CloseCode = Socket.reason().code;
		State.Record(std::move(Frame));
	}

	WebSocket::stream<TStream&>& Socket;
	FConnectionSlot& Slot;
	FServerState& State;
	const FRecordedRequest Handshake;
	const int Session;
	bool bOpen = true;
	bool bReading = true;
};

template<class TStream>
void ServeWebSocket(TStream& Stream, FConnectionSlot& Slot, FServerState& State, const FRequest& Request, FRecordedRequest Handshake, FWebSocketScript Script)
{
	WebSocket::stream<TStream&> Socket(Stream);
	// Deployed servers send every message as one frame, and so does this one.
	Socket.auto_fragment(false);
	Socket.read_message_max(MaxMessageBytes);
	// Strict clients refuse a handshake that ignores the subprotocol they asked for.
	const std::string Offered(Request[Http::field::sec_websocket_protocol]);
	const std::string Chosen = Offered.substr(0, Offered.find(','));
	auto EchoSubprotocol = [Chosen](WebSocket::response_type& Response)
	{
		if (!Chosen.empty())
		{
			Response.set(Http::field::sec_websocket_protocol, Chosen);
		}
	};
	Socket.set_option(WebSocket::stream_base::decorator(EchoSubprotocol));
	Beast::error_code Error;
	Socket.accept(Request, Error);
	if (Error)
	{
		return;
	}
	TWebSocketPeer<TStream> Peer(Socket, Slot, State, std::move(Handshake), State.BeginSession());
	if (Script.OnOpen)
	{
		Script.OnOpen(Peer);
	}
	FRecordedFrame Frame;
	while (Peer.IsOpen() && Peer.Receive(Frame))
	{
		if (Script.OnFrame)
		{
			Script.OnFrame(Frame, Peer);
		}
	}
}
} // namespace

FConnectionSlot::FConnectionSlot(boost::asio::ip::tcp::socket InSocket, int InIndex)
	: Socket(std::move(InSocket)), NativeHandle(Socket.native_handle()), Index(InIndex)
{
}

void FConnectionSlot::CloseSocket()
{
	std::lock_guard Lock(Mutex);
	if (!bClosed)
	{
		bClosed = true;
		Beast::error_code Error;
		Socket.shutdown(Net::ip::tcp::socket::shutdown_both, Error);
		Socket.close(Error);
	}
}

void FConnectionSlot::Interrupt()
{
	std::lock_guard Lock(Mutex);
	if (!bClosed)
	{
		::shutdown(NativeHandle, SHUT_RDWR);
	}
}

template<class TStream>
void ServeConnection(TStream& Stream, FConnectionSlot& Slot, FServerState& State)
{
	Beast::flat_buffer Buffer;
	while (!State.StopSignal.IsRaised())
	{
		Http::request_parser<Http::string_body> Parser;
		Parser.body_limit(MaxBodyBytes);
		Parser.header_limit(MaxHeaderBytes);
		Beast::error_code Error;
		Http::read_header(Stream, Buffer, Parser, Error);
		if (Error)
		{
			return;
		}
		THttpLink<TStream> Link(Stream, Slot);
		// libcurl waits for this before it sends a large body.
		if (Beast::iequals(Parser.get()[Http::field::expect], "100-continue"))
		{
			Link.Write("HTTP/1.1 100 Continue\r\n\r\n");
		}
		Http::read(Stream, Buffer, Parser, Error);
		if (Error)
		{
			return;
		}
		const FRequest& Request = Parser.get();
		FRecordedRequest Record = ToRecord(Request, Slot.GetIndex());
		State.Record(Record);
		if (Record.bWebSocketUpgrade)
		{
			if (std::optional<FWebSocketScript> Script = State.FindWebSocketScript(Record.Path))
			{
				ServeWebSocket(Stream, Slot, State, Request, std::move(Record), std::move(*Script));
				return;
			}
		}
		FHttpResponder Responder(Link, State.StopSignal, Request.keep_alive());
		State.FindHttpHandler(Record.Method, Record.Path, Record.bWebSocketUpgrade)(Record, Responder);
		if (!Responder.CanContinue())
		{
			return;
		}
	}
}

template void ServeConnection(Net::ip::tcp::socket& Stream, FConnectionSlot& Slot, FServerState& State);
template void ServeConnection(Net::ssl::stream<Net::ip::tcp::socket&>& Stream, FConnectionSlot& Slot, FServerState& State);
} // namespace VocalithTest
