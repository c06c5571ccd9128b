#include "WebSocketSession.h"

#include "WebSocketAddress.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <type_traits>

namespace Asio = boost::asio;
namespace Beast = boost::beast;
namespace WebSocket = boost::beast::websocket;
using FErrorCode = boost::system::error_code;

namespace
{
constexpr std::chrono::seconds ConnectTimeout(10);
constexpr std::chrono::seconds HandshakeTimeout(10);
constexpr int32_t NoStatusReceived = 1005;
constexpr int32_t AbnormalClosure = 1006;
/** The engine's receive buffer: a longer frame arrives in pieces of at most this size. */
constexpr size_t ReceiveBufferBytes = 64 * 1024;

FWebSocketSessionEvent MakeEvent(FWebSocketSessionEvent::EKind Kind, std::string Bytes = std::string())
{
	FWebSocketSessionEvent Event;
	Event.Kind = Kind;
	Event.Bytes = std::move(Bytes);
	return Event;
}

using FPlainLayer = Beast::tcp_stream;
using FTlsLayer = Beast::ssl_stream<Beast::tcp_stream>;

/** The session over one kind of transport: TCP for ws://, TLS over TCP for wss://. */
template<class TNextLayer>
class TWebSocketSession final : public FWebSocketSession, public std::enable_shared_from_this<TWebSocketSession<TNextLayer>>
{
public:
	TWebSocketSession(Asio::io_context& InContext, std::string InUrl, std::string InProtocol, FHeaderList InUpgradeHeaders, FEventSink InSink);

	void Connect() override;
	bool Send(std::string Payload, bool bBinary) override;
	void Close(uint16_t Code, std::string Reason) override;
	void ResumeReading() override;

private:
	static constexpr bool bTls = std::is_same_v<TNextLayer, FTlsLayer>;

	enum class EState
	{
		Idle,
		Connecting,
		Open,
		Closing,
		Finished,
	};

	struct FOutgoing
	{
		std::string Payload;
		bool bBinary = false;
		bool bCloseFrame = false;
		uint16_t CloseCode = 0;
	};

	static WebSocket::stream<TNextLayer> MakeStream(Asio::io_context& InContext, Asio::ssl::context& InTlsContext);

	void OnStart();
	/** Trusts the system's authorities and the test's own, and checks the certificate names the host. */
	bool PrepareTls(std::string& OutError);
	void OnResolved(const FErrorCode& Error, const Asio::ip::tcp::resolver::results_type& Endpoints);
	void OnTcpConnected(const FErrorCode& Error);
	void OnTlsHandshake(const FErrorCode& Error);
	void StartWebSocketHandshake();
	void OnHandshake(const FErrorCode& Error);
	void ReadNext();
	void OnRead(const FErrorCode& Error, size_t BytesRead);
	/** What is left of the frame being read, once a read has returned. */
	uint64_t GetFrameBytesRemaining() const;
	void Enqueue(FOutgoing&& Outgoing);
	void WriteNext();
	void OnWritten(const FErrorCode& Error);
	void OnCloseDone(const FErrorCode& Error);
	void FinishWithPeerReason();
	void OnAbandon();
	void FailConnecting(std::string Error);
	void Finish(int32_t StatusCode, std::string Reason, bool bWasClean);
	/** Whether reading goes on after the event. */
	bool Emit(FWebSocketSessionEvent&& Event);
	void CloseTransport();

	Asio::io_context& Context;
	const std::string Url;
	const std::string Protocol;
	const FHeaderList UpgradeHeaders;
	const FEventSink Sink;
	std::atomic<EState> State = EState::Idle;

	// Touched on the I/O thread only.
	FWebSocketAddress Address;
	Asio::ip::tcp::resolver Resolver;
	/** Used by wss:// sessions only; the stream refers to it, so it comes first. */
	Asio::ssl::context TlsContext;
	WebSocket::stream<TNextLayer> Stream;
	WebSocket::response_type HandshakeResponse;
	/** The piece being read: up to a receive buffer of one frame. */
	std::string Piece;
	size_t PieceBytes = 0;
	std::deque<FOutgoing> Outgoing;
	bool bWriting = false;
	bool bClosing = false;
	bool bReported = false;
	/** No read is pending because the sink paused reading; the peer's sends then wait, as with any socket not read. */
	bool bReadPaused = false;
};
} // namespace

std::shared_ptr<FWebSocketSession> FWebSocketSession::Create(Asio::io_context& InContext, std::string InUrl, std::string InProtocol, FHeaderList InUpgradeHeaders, FEventSink InSink)
{
	if (IsSecureWebSocketUrl(InUrl))
	{
		return std::make_shared<TWebSocketSession<FTlsLayer>>(InContext, std::move(InUrl), std::move(InProtocol), std::move(InUpgradeHeaders), std::move(InSink));
	}
	return std::make_shared<TWebSocketSession<FPlainLayer>>(InContext, std::move(InUrl), std::move(InProtocol), std::move(InUpgradeHeaders), std::move(InSink));
}

template<class TNextLayer>
TWebSocketSession<TNextLayer>::TWebSocketSession(Asio::io_context& InContext, std::string InUrl, std::string InProtocol, FHeaderList InUpgradeHeaders, FEventSink InSink)
	: Context(InContext), Url(std::move(InUrl)), Protocol(std::move(InProtocol)), UpgradeHeaders(std::move(InUpgradeHeaders)), Sink(std::move(InSink)), Resolver(InContext), TlsContext(Asio::ssl::context::tls_client), Stream(MakeStream(InContext, TlsContext))
{
}

template<class TNextLayer>
WebSocket::stream<TNextLayer> TWebSocketSession<TNextLayer>::MakeStream(Asio::io_context& InContext, Asio::ssl::context& InTlsContext)
{
	if constexpr (bTls)
	{
		return WebSocket::stream<TNextLayer>(InContext, InTlsContext);
	}
	else
	{
		return WebSocket::stream<TNextLayer>(InContext);
	}
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::Connect()
{
	EState Expected = EState::Idle;
	if (State.compare_exchange_strong(Expected, EState::Connecting))
	{
		Asio::post(Context, [Self = this->shared_from_this()]
			{
				Self->OnStart();
			});
	}
}

template<class TNextLayer>
bool TWebSocketSession<TNextLayer>::Send(std::string Payload, bool bBinary)
{
	if (State.load() != EState::Open)
	{
		return false;
	}
	Asio::post(Context, [Self = this->shared_from_this(), Outgoing = FOutgoing{std::move(Payload), bBinary, false, 0}]() mutable
		{
			Self->Enqueue(std::move(Outgoing));
		});
	return true;
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::Close(uint16_t Code, std::string Reason)
{
	EState Expected = EState::Open;
	if (State.compare_exchange_strong(Expected, EState::Closing))
	{
		Asio::post(Context, [Self = this->shared_from_this(), Outgoing = FOutgoing{std::move(Reason), false, true, Code}]() mutable
			{
				Self->Enqueue(std::move(Outgoing));
			});
		return;
	}
	Expected = EState::Connecting;
	if (State.compare_exchange_strong(Expected, EState::Closing))
	{
		Asio::post(Context, [Self = this->shared_from_this()]
			{
				Self->OnAbandon();
			});
	}
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnStart()
{
	std::string Error;
	if (!ParseWebSocketAddress(Url, Address, Error) || (bTls && !PrepareTls(Error)))
	{
		FailConnecting(std::move(Error));
		return;
	}
	Resolver.async_resolve(Address.Host, Address.Port, [Self = this->shared_from_this()](const FErrorCode& ResolveError, const Asio::ip::tcp::resolver::results_type& Endpoints)
		{
			Self->OnResolved(ResolveError, Endpoints);
		});
}

template<class TNextLayer>
bool TWebSocketSession<TNextLayer>::PrepareTls(std::string& OutError)
{
	if constexpr (bTls)
	{
		FErrorCode Error;
		TlsContext.set_default_verify_paths(Error);
		// The same further authority as the HTTP module's, read when the session starts as there.
		if (const char* AuthorityFile = std::getenv("VOCALITH_HTTP_CA_FILE"); !Error && AuthorityFile != nullptr)
		{
			TlsContext.load_verify_file(AuthorityFile, Error);
		}
		if (Error)
		{
			OutError = "Could not load the trusted certificates: " + Error.message();
			return false;
		}
		TNextLayer& Tls = Stream.next_layer();
		Tls.set_verify_mode(Asio::ssl::verify_peer, Error);
		if (!Error)
		{
			Tls.set_verify_callback(Asio::ssl::host_name_verification(Address.Host), Error);
		}
		if (Error)
		{
			OutError = "Could not set up TLS verification: " + Error.message();
			return false;
		}
		// Server name indication carries host names only, never an address.
		FErrorCode NotAnAddress;
		Asio::ip::make_address(Address.Host, NotAnAddress);
		if (NotAnAddress && SSL_set_tlsext_host_name(Tls.native_handle(), Address.Host.c_str()) != 1)
		{
			OutError = "Could not name " + Address.Host + " to the TLS server";
			return false;
		}
	}
	return true;
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnResolved(const FErrorCode& Error, const Asio::ip::tcp::resolver::results_type& Endpoints)
{
	if (Error)
	{
		FailConnecting("Could not resolve " + Address.Host + ": " + Error.message());
		return;
	}
	if (State.load() == EState::Closing)
	{
		FailConnecting("Connection abandoned");
		return;
	}
	Beast::get_lowest_layer(Stream).expires_after(ConnectTimeout);
	Beast::get_lowest_layer(Stream).async_connect(Endpoints, [Self = this->shared_from_this()](const FErrorCode& ConnectError, const Asio::ip::tcp::endpoint&)
		{
			Self->OnTcpConnected(ConnectError);
		});
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnTcpConnected(const FErrorCode& Error)
{
	if (Error)
	{
		FailConnecting("Could not connect to " + Address.Host + ":" + Address.Port + ": " + Error.message());
		return;
	}
	if constexpr (bTls)
	{
		Beast::get_lowest_layer(Stream).expires_after(HandshakeTimeout);
		Stream.next_layer().async_handshake(Asio::ssl::stream_base::client, [Self = this->shared_from_this()](const FErrorCode& TlsError)
			{
				Self->OnTlsHandshake(TlsError);
			});
	}
	else
	{
		StartWebSocketHandshake();
	}
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnTlsHandshake(const FErrorCode& Error)
{
	if (Error)
	{
		FailConnecting("TLS handshake with " + Address.Host + ":" + Address.Port + " failed: " + Error.message());
		return;
	}
	StartWebSocketHandshake();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::StartWebSocketHandshake()
{
	Beast::get_lowest_layer(Stream).expires_never();

	WebSocket::stream_base::timeout Timeouts = WebSocket::stream_base::timeout::suggested(Beast::role_type::client);
	Timeouts.handshake_timeout = HandshakeTimeout;
	Stream.set_option(Timeouts);
	Stream.set_option(WebSocket::stream_base::decorator([this](WebSocket::request_type& Request)
		{
			Request.set(Beast::http::field::user_agent, "Vocalith-Host");
			if (!Protocol.empty())
			{
				Request.set(Beast::http::field::sec_websocket_protocol, Protocol);
			}
			for (const auto& [Name, Value] : UpgradeHeaders)
			{
				Request.set(Name, Value);
			}
		}));
	Stream.async_handshake(HandshakeResponse, Address.Host + ":" + Address.Port, Address.Target, [Self = this->shared_from_this()](const FErrorCode& HandshakeError)
		{
			Self->OnHandshake(HandshakeError);
		});
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnHandshake(const FErrorCode& Error)
{
	if (Error == WebSocket::error::upgrade_declined)
	{
		FailConnecting("Handshake refused: HTTP " + std::to_string(HandshakeResponse.result_int()));
		return;
	}
	if (Error)
	{
		FailConnecting("Handshake failed: " + Error.message());
		return;
	}
	EState Expected = EState::Connecting;
	if (!State.compare_exchange_strong(Expected, EState::Open))
	{
		FailConnecting("Connection abandoned");
		return;
	}
	Emit(MakeEvent(FWebSocketSessionEvent::EKind::Connected));
	ReadNext();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::ReadNext()
{
	Piece.resize(ReceiveBufferBytes);
	Stream.async_read_some(Asio::buffer(Piece.data() + PieceBytes, Piece.size() - PieceBytes), [Self = this->shared_from_this()](const FErrorCode& Error, size_t BytesRead)
		{
			Self->OnRead(Error, BytesRead);
		});
}

template<class TNextLayer>
uint64_t TWebSocketSession<TNextLayer>::GetFrameBytesRemaining() const
{
	if (Stream.is_message_done())
	{
		return 0;
	}
	// Within a message Beast suggests what is left of the current frame: exactly in the last frame,
	// but never less than the size asked for in the others. One byte left in the last frame reads
	// as 1 whatever is asked; in another frame, 0 and 1 both read as 1 and are taken as ended: the
	// reading that makes a client counting on BytesRemaining go wrong, never the one that hides it.
	const size_t Hint = Stream.read_size_hint(1);
	if (Hint > 1)
	{
		return Hint;
	}
	return Stream.read_size_hint(2) == 1 ? 1 : 0;
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnRead(const FErrorCode& Error, size_t BytesRead)
{
	if (Error == WebSocket::error::closed)
	{
		FinishWithPeerReason();
		return;
	}
	if (Error == Asio::error::operation_aborted && bClosing)
	{
		// Our closing handshake cancels the read when it completes; OnCloseDone reports the end.
		return;
	}
	if (Error)
	{
		Finish(AbnormalClosure, std::string(), false);
		return;
	}
	PieceBytes += BytesRead;
	const bool bMessageEnd = Stream.is_message_done();
	const uint64_t FrameBytesRemaining = GetFrameBytesRemaining();
	// A piece ends with its frame or when the buffer is full; an empty last frame still ends its message.
	if (bMessageEnd || (PieceBytes > 0 && (PieceBytes == Piece.size() || FrameBytesRemaining == 0)))
	{
		FWebSocketSessionEvent Event = MakeEvent(FWebSocketSessionEvent::EKind::Message, std::string(Piece.data(), PieceBytes));
		Event.bBinary = Stream.got_binary();
		Event.BytesRemaining = FrameBytesRemaining;
		Event.bMessageEnd = bMessageEnd;
		PieceBytes = 0;
		if (!Emit(std::move(Event)))
		{
			bReadPaused = true;
			return;
		}
	}
	ReadNext();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::ResumeReading()
{
	Asio::post(Context, [Self = this->shared_from_this()]
		{
			// A closing handshake under way reads by itself until the peer's close frame.
			if (Self->bReadPaused && !Self->bReported && !Self->bClosing)
			{
				Self->bReadPaused = false;
				Self->ReadNext();
			}
		});
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::Enqueue(FOutgoing&& Item)
{
	if (bReported)
	{
		return;
	}
	Outgoing.push_back(std::move(Item));
	if (!bWriting)
	{
		WriteNext();
	}
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::WriteNext()
{
	if (Outgoing.empty() || bReported)
	{
		bWriting = false;
		return;
	}
	bWriting = true;
	FOutgoing& Next = Outgoing.front();
	if (Next.bCloseFrame)
	{
		WebSocket::close_reason Reason;
		Reason.code = Next.CloseCode;
		Reason.reason = Next.Payload;
		bClosing = true;
		Stream.async_close(Reason, [Self = this->shared_from_this()](const FErrorCode& Error)
			{
				Self->OnCloseDone(Error);
			});
		return;
	}
	Stream.binary(Next.bBinary);
	Stream.async_write(Asio::buffer(Next.Payload), [Self = this->shared_from_this()](const FErrorCode& Error, size_t)
		{
			Self->OnWritten(Error);
		});
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnWritten(const FErrorCode& Error)
{
	if (Error)
	{
		// The pending read fails as well and reports how the connection ended.
		Outgoing.clear();
		bWriting = false;
		CloseTransport();
		return;
	}
	if (Outgoing.empty())
	{
		bWriting = false;
		return;
	}
	Outgoing.pop_front();
	WriteNext();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnCloseDone(const FErrorCode& Error)
{
	if (Error)
	{
		Finish(AbnormalClosure, std::string(), false);
		return;
	}
	FinishWithPeerReason();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::FinishWithPeerReason()
{
	const WebSocket::close_reason& Reason = Stream.reason();
	const int32_t Code = Reason.code == WebSocket::close_code::none ? NoStatusReceived : static_cast<int32_t>(Reason.code);
	Finish(Code, std::string(Reason.reason.data(), Reason.reason.size()), true);
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::OnAbandon()
{
	Resolver.cancel();
	CloseTransport();
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::FailConnecting(std::string Error)
{
	State.store(EState::Finished);
	CloseTransport();
	if (!bReported)
	{
		bReported = true;
		Emit(MakeEvent(FWebSocketSessionEvent::EKind::ConnectionError, std::move(Error)));
	}
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::Finish(int32_t StatusCode, std::string Reason, bool bWasClean)
{
	State.store(EState::Finished);
	Outgoing.clear();
	CloseTransport();
	if (!bReported)
	{
		bReported = true;
		FWebSocketSessionEvent Event = MakeEvent(FWebSocketSessionEvent::EKind::Closed, std::move(Reason));
		Event.StatusCode = StatusCode;
		Event.bWasClean = bWasClean;
		Emit(std::move(Event));
	}
}

template<class TNextLayer>
bool TWebSocketSession<TNextLayer>::Emit(FWebSocketSessionEvent&& Event)
{
	return !Sink || Sink(std::move(Event));
}

template<class TNextLayer>
void TWebSocketSession<TNextLayer>::CloseTransport()
{
	FErrorCode Ignored;
	Beast::get_lowest_layer(Stream).socket().close(Ignored);
}
