#include "HttpSession.h"

#include "ServerVersion.h"
#include "AsrStreamSession.h"
#include "ClientAddress.h"
#include "HttpRoutes.h"
#include "HttpSynthesisStream.h"
#include "RequestFields.h"
#include "RequestId.h"
#include "TtsStreamSession.h"
#include "WebSocketRefusal.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace VocalithServer
{
namespace beast = boost::beast;
namespace http = beast::http;

namespace
{
constexpr size_t MaxHeaderBytes = 16 * 1024;
// Holds a head, or a chunk line or trailer that has not ended yet; body bytes pass through.
constexpr size_t MaxReadBufferBytes = 64 * 1024;
constexpr auto DrainTimeout = std::chrono::seconds(2);
constexpr std::chrono::milliseconds RefusalHeadTimeout = std::chrono::seconds(1);
// How soon a read that a passed deadline cancelled is cancelled again while it has not ended.
constexpr std::chrono::milliseconds ReadCancelRetry = std::chrono::milliseconds(10);

std::string_view PathOf(std::string_view Target)
{
	// Without a '?' find gives npos and substr keeps the whole target. The result is a view into
	// the request, so it must not outlive it.
	return Target.substr(0, Target.find('?'));
}

std::string Lowercase(std::string_view Text)
{
	std::string Lower(Text);
	// The character is taken as unsigned because std::tolower is undefined for negative values
	// other than EOF.
	std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char Character)
		{
			return static_cast<char>(std::tolower(Character));
		});
	return Lower;
}

// JSON is read when the content type is missing, application/json or any "+json" type, as deployed servers do.
bool IsJsonContentType(std::string_view ContentType)
{
	// Parameters are cut off first: "Application/JSON; charset=utf-8" becomes "application/json".
	const std::string Type = Lowercase(ContentType.substr(0, ContentType.find(';')));
	const size_t First = Type.find_first_not_of(" \t");
	const size_t Last = Type.find_last_not_of(" \t");
	// A type of nothing but blanks has no first character to start from, so it counts as missing.
	const std::string Trimmed = First == std::string::npos ? std::string() : Type.substr(First, Last - First + 1);
	return Trimmed.empty() || Trimmed == "application/json" || Trimmed.ends_with("+json");
}

// Parser errors mean the client sent something malformed; anything else (closed, reset,
// timed out, cut off mid-message) means the connection is gone.
bool IsMalformedRequest(beast::error_code Error)
{
	// Any http::error value would do here, as it serves only to reach the category that the
	// parser's errors share. The two codes excluded below are in that category too, but mean that
	// the client stopped sending.
	const beast::error_code ParserError = http::error::bad_target;
	return Error.category() == ParserError.category() && Error != http::error::end_of_stream && Error != http::error::partial_message;
}
} // namespace

FHttpSession::FHttpSession(boost::asio::ip::tcp::socket&& Socket, FServerContext& InContext, FCountedSlot InConnection, std::optional<FConnectionRefusal> InRefusal)
	: Context(InContext), Connection(std::move(InConnection)), Client(GetClientAddress(Socket)), Stream(std::move(Socket)), ReadTimer(Stream.get_executor()), Buffer(MaxReadBufferBytes), Refusal(std::move(InRefusal))
{
}

FHttpSession::~FHttpSession()
{
	if (DrainWatch != 0)
	{
		Context.Drain.Unwatch(DrainWatch);
	}
}

void FHttpSession::Run()
{
	DrainWatch = Context.Drain.Watch([Weak = weak_from_this()](EDrainStep Step)
		{
			const std::shared_ptr<FHttpSession> Self = Weak.lock();
			if (Self && Step == EDrainStep::Begun)
			{
				boost::asio::post(Self->Stream.get_executor(), [Self]
					{
						Self->OnServerDraining();
					});
			}
		});
	boost::asio::dispatch(Stream.get_executor(), [Self = shared_from_this()]
		{
			Self->ReadHeader();
		});
}

void FHttpSession::WaitForNextRequest()
{
	// A kept-alive connection may stay silent up to the idle timeout; once a request begins,
	// its head has the head timeout like the first one.
	Stream.expires_after(Context.Options.IdleTimeout);
	bAwaitingRequest = true;
	Stream.async_read_some(Buffer.prepare(MaxHeaderBytes), [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
		{
			Self->bAwaitingRequest = false;
			Self->Buffer.commit(Bytes);
			if (Error)
			{
				Self->Stream.close();
				return;
			}
			Self->ReadHeader();
		});
}

std::chrono::milliseconds FHttpSession::GetHeadLimit() const
{
	return std::min({Context.Options.HeadTimeout, Context.Options.IdleTimeout, Refusal ? RefusalHeadTimeout : Context.Options.HeadTimeout});
}

void FHttpSession::ReadHeader()
{
	Parser.emplace();
	ReceivedBytes = 0;
	RouteEntry = nullptr;
	Parser->header_limit(MaxHeaderBytes);
	Parser->body_limit(Context.Options.MaxBodyBytes);
	// A silent connection goes at the idle timeout, a slow one at the head timeout; one beyond
	// the slots gets a moment only, as the server is full.
	Stream.expires_never();
	bReading = true;
	bTooSlow = false;
	SetReadDeadline(std::chrono::steady_clock::now() + GetHeadLimit());
	http::async_read_header(Stream, Buffer, *Parser, [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
		{
			Self->ReceivedBytes += Bytes;
			Self->bReading = false;
			// A deadline that passed as the head came changes nothing.
			Self->bTooSlow = Self->bTooSlow && Error;
			Self->ReadTimer.cancel();
			Self->OnHeader(Error);
		});
}

void FHttpSession::OnHeader(beast::error_code Error)
{
	RequestId = NewRequestId();
	RequestStart = std::chrono::steady_clock::now();
	if (Parser->is_header_done())
	{
		RouteEntry = FindHttpRoute(PathOf(Parser->get().target()), beast::websocket::is_upgrade(Parser->get()));
	}
	if (Error == http::error::header_limit)
	{
		Answer(MakeDetailAnswer(431, "Request Header Fields Too Large"), true);
		return;
	}
	// The parser already compares a declared Content-Length with the limit.
	if (EndOnReadError(Error))
	{
		return;
	}
	if (RefuseAmbiguousFraming())
	{
		return;
	}
	const auto& Request = Parser->get();
	if (Refusal)
	{
		RefuseBusy();
		return;
	}
	if (Parser->content_length() && *Parser->content_length() > Context.Options.MaxBodyBytes)
	{
		Answer(MakeDetailAnswer(413, "Request Entity Too Large"), true);
		return;
	}
	if (Lowercase(Request[http::field::expect]) == "100-continue")
	{
		// libcurl waits a second for this before sending a large body.
		static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
		Stream.expires_after(Context.Options.TransferTimeout);
		boost::asio::async_write(Stream, boost::asio::buffer(Continue.data(), Continue.size()), [Self = shared_from_this()](beast::error_code WriteError, size_t)
			{
				if (WriteError)
				{
					Self->Close();
					return;
				}
				Self->ReadBody();
			});
		return;
	}
	ReadBody();
}

bool FHttpSession::RefuseAmbiguousFraming()
{
	// A body that this server and a proxy before it could frame differently would let the rest of
	// it pass for a request of its own: whatever does not end in chunked, or has a length besides,
	// is refused and the connection closed.
	const auto& Request = Parser->get();
	if (Request.count(http::field::transfer_encoding) == 0 || (Parser->chunked() && Request.count(http::field::content_length) == 0))
	{
		return false;
	}
	FApiAnswer Refused = MakeDetailAnswer(400, "Bad Request");
	Refused.Note = "Transfer-Encoding " + std::string(Request[http::field::transfer_encoding].substr(0, 64)) + (Parser->chunked() ? " with Content-Length" : " not ending in chunked");
	bUnreadInput = true;
	Answer(std::move(Refused), true);
	return true;
}

bool FHttpSession::EndOnReadError(beast::error_code Error)
{
	if (Error == http::error::body_limit)
	{
		Answer(MakeDetailAnswer(413, "Request Entity Too Large"), true);
		return true;
	}
	if (Error == http::error::buffer_overflow)
	{
		FApiAnswer Refused = MakeDetailAnswer(400, "Bad Request");
		Refused.Note = "chunk line or trailer longer than " + std::to_string(MaxReadBufferBytes) + " bytes";
		Answer(std::move(Refused), true);
		return true;
	}
	if (bTooSlow && !Parser->is_header_done())
	{
		// A connection that sent nothing, or one beyond the slots, is let go without a word.
		if (Buffer.size() == 0 || Refusal)
		{
			Stream.close();
			return true;
		}
		FApiAnswer Refused = MakeDetailAnswer(408, "Request Timeout");
		Refused.Note = "request head not finished within " + std::to_string(GetHeadLimit().count()) + " ms";
		Answer(std::move(Refused), true);
		return true;
	}
	if (bTooSlow && !Parser->is_done())
	{
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - BodyStart).count();
		char Pace[96];
		std::snprintf(Pace, sizeof(Pace), "body too slow: %zu bytes in %.1f s, %zu a second at least", BodyBytes, Seconds, Context.Options.MinBodyBytesPerSecond);
		FApiAnswer Refused = MakeDetailAnswer(408, "Request Timeout");
		Refused.Note = Pace;
		Answer(std::move(Refused), true);
		return true;
	}
	if (!Error)
	{
		return false;
	}
	// Anything else (the stream ending, a timeout, a reset) leaves nobody to answer.
	if (IsMalformedRequest(Error))
	{
		Answer(MakeDetailAnswer(400, "Bad Request"), true);
	}
	else
	{
		Close();
	}
	return true;
}

void FHttpSession::RefuseBusy()
{
	if (RouteEntry != nullptr && RouteEntry->Route == EHttpRoute::RecognitionSocket)
	{
		Context.Metrics->CountRealtimeRefusal(Refusal->Kind);
	}
	if (beast::websocket::is_upgrade(Parser->get()))
	{
		Stream.expires_never();
		std::make_shared<FWebSocketRefusal>(std::move(Stream), Context, std::move(Connection))->Start(Parser->release(), std::string(), beast::websocket::close_code::try_again_later, Refusal->Reason);
		return;
	}
	FApiAnswer Busy = MakeDetailAnswer(503, Refusal->Reason);
	Busy.Note = Refusal->Note;
	Answer(std::move(Busy), true);
}

void FHttpSession::ReadBody()
{
	BodyStart = std::chrono::steady_clock::now();
	BodyBytes = 0;
	bTooSlow = false;
	if (Parser->is_done())
	{
		OnBody({});
		return;
	}
	bReading = true;
	Stream.expires_never();
	ReadBodyPiece();
}

std::chrono::steady_clock::time_point FHttpSession::GetBodyDeadline() const
{
	// The head timeout to get going, then the least rate on average, within the transfer timeout in all.
	const double Rate = static_cast<double>(std::max<size_t>(1, Context.Options.MinBodyBytesPerSecond));
	const auto Paced = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(static_cast<double>(BodyBytes) / Rate));
	return BodyStart + std::min<std::chrono::steady_clock::duration>(Context.Options.HeadTimeout + Paced, Context.Options.TransferTimeout);
}

void FHttpSession::ReadBodyPiece()
{
	SetReadDeadline(GetBodyDeadline());
	http::async_read_some(Stream, Buffer, *Parser, [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
		{
			Self->BodyBytes += Bytes;
			Self->ReceivedBytes += Bytes;
			if (!Error && !Self->Parser->is_done() && !Self->bTooSlow)
			{
				Self->ReadBodyPiece();
				return;
			}
			Self->bReading = false;
			Self->ReadTimer.cancel();
			Self->OnBody(Error);
		});
}

void FHttpSession::SetReadDeadline(std::chrono::steady_clock::time_point Deadline)
{
	ReadTimer.expires_at(Deadline);
	WaitForReadDeadline();
}

void FHttpSession::WaitForReadDeadline()
{
	ReadTimer.async_wait([Self = shared_from_this()](beast::error_code Error)
		{
			// A wait replaced by a later deadline, or one that fired as the read ended, changes nothing.
			if (Error || !Self->bReading || Self->ReadTimer.expiry() > std::chrono::steady_clock::now())
			{
				return;
			}
			Self->bTooSlow = true;
			Self->Stream.cancel();
			// A composed read whose last piece has just come, its next read not yet begun, has no
		    // operation to cancel and reads on, a slow client's head for ever: the cancel is
		    // repeated until the read ends.
			Self->ReadTimer.expires_after(ReadCancelRetry);
			Self->WaitForReadDeadline();
		});
}

void FHttpSession::OnBody(beast::error_code Error)
{
	if (EndOnReadError(Error))
	{
		return;
	}
	Route();
}

void FHttpSession::Route()
{
	const auto& Request = Parser->get();
	const FHttpRoute* Entry = RouteEntry;
	if (Entry == nullptr)
	{
		Answer(MakeDetailAnswer(404, "Not Found"), beast::websocket::is_upgrade(Request));
		return;
	}
	if (Entry->bWebSocket)
	{
		Upgrade(Entry->Route == EHttpRoute::RecognitionSocket);
		return;
	}
	if (Request.method() != Entry->Method)
	{
		Answer(MakeDetailAnswer(405, "Method Not Allowed"));
		return;
	}
	if (Entry->bOperator)
	{
		bHealthCheck = true;
		if (Entry->Route == EHttpRoute::Metrics)
		{
			Answer(FApiAnswer{200, Context.Metrics->Write(), 0, {}}, false, FServerMetrics::ContentType);
			return;
		}
		Answer(Entry->Route == EHttpRoute::Alive ? Context.Health->AnswerAlive() : Context.Health->AnswerReady());
		return;
	}
	if (Entry->Route == EHttpRoute::SampleRate)
	{
		VocalithWire::FJsonWriter Writer;
		Writer.BeginObject().Key("sample_rate").Integer(Context.Api.GetStreamingSampleRate()).EndObject();
		Answer(FApiAnswer{200, Writer.TakeText(), 0, {}});
		return;
	}
	if (!IsJsonContentType(Request[http::field::content_type]))
	{
		Answer(FRequestFields::MakeNotJsonAnswer());
		return;
	}
	const bool bStreamed = Entry->Route == EHttpRoute::SynthesisStream;
	if (!QueueWork(bStreamed))
	{
		return;
	}
	if (bStreamed)
	{
		StartHttpSynthesisStream(shared_from_this());
		return;
	}
	RunJson(Entry->Route);
}

bool FHttpSession::QueueWork(bool bStreamed)
{
	Work = FRequestWork::TryQueue(Context.QueuedWork, Context.Options.MaxQueued);
	if (!Work)
	{
		Context.Metrics->CountRefusal(ERefusal::Queue);
		// At once, so that a balancer can try another replica while this one catches up.
		FApiAnswer Busy = MakeErrorAnswer(EServerCode::InternalError, "server busy: " + std::to_string(Context.Options.MaxQueued) + " requests wait already, try again later", RequestId);
		Busy.HttpStatus = 503;
		Answer(std::move(Busy));
		return false;
	}
	bStreamedWork = bStreamed;
	WatchClient();
	return true;
}

void FHttpSession::WatchClient()
{
	bWatchingClient = true;
	Stream.socket().async_wait(boost::asio::ip::tcp::socket::wait_read, [Self = shared_from_this(), Watched = Work](beast::error_code Error)
		{
			if (Error || !Self->bWatchingClient || Self->Work != Watched)
			{
				return;
			}
			// Readable: either the client's end of the stream, or the next request of one that
		    // pipelines, which stays unread for the parser.
			char Byte = 0;
			const ssize_t Peeked = ::recv(Self->Stream.socket().native_handle(), &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
			if (Peeked > 0)
			{
				Self->bWatchingClient = false;
				return;
			}
			if (Peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
			{
				Self->WatchClient();
				return;
			}
			Self->OnClientGone();
		});
}

void FHttpSession::StopWatchingClient()
{
	if (std::exchange(bWatchingClient, false))
	{
		beast::error_code Ignored;
		Stream.socket().cancel(Ignored);
	}
}

void FHttpSession::OnClientGone()
{
	bWatchingClient = false;
	Work->Cancel();
	// A streamed answer stops at its next piece and ends the request itself.
	if (!bStreamedWork)
	{
		FinishForGoneClient();
	}
}

void FHttpSession::FinishForGoneClient()
{
	// 499, as proxies log a request whose client closed the connection before its answer.
	const bool bBegun = Work && Work->HasBegun();
	FinishRequest(499, 0, bBegun ? "client closed the connection: its work was stopped" : "client closed the connection while its request waited: not started", false);
}

void FHttpSession::Upgrade(bool bRecognition)
{
	std::optional<FCountedSlot> Session = FCountedSlot::TryTake(Context.Sessions, Context.Options.MaxSessions);
	if (!Session)
	{
		CountSessionRefusal(ERefusal::Sessions, bRecognition);
		Answer(MakeDetailAnswer(503, "Too many sessions"), true);
		return;
	}
	Stream.expires_never();
	beast::error_code PeerError;
	const boost::asio::ip::tcp::endpoint Peer = Stream.socket().remote_endpoint(PeerError);
	std::optional<FPeerCounter::FSlot> PeerSession = PeerError ? std::nullopt : Context.PeerSessions.TryTake(Peer.address(), Context.Options.MaxSessionsPerPeer);
	if (!PeerSession)
	{
		// So that one client cannot take every session place; told as other busy sessions are.
		const std::string Reason = "server busy: " + std::to_string(Context.Options.MaxSessionsPerPeer) + " sessions from one address at once, try again later";
		CountSessionRefusal(ERefusal::PeerSessions, bRecognition);
		std::make_shared<FWebSocketRefusal>(std::move(Stream), Context, std::move(Connection))->Start(Parser->release(), bRecognition ? FAsrStreamSession::MakeError(Reason) : std::string(), beast::websocket::close_code::try_again_later, Reason);
		return;
	}
	Session->HoldAlso(std::move(*PeerSession));
	// The handshake's head is the session's first traffic; its messages count as they pass.
	Context.Metrics->CountReceived(ReceivedBytes);
	if (bRecognition)
	{
		// One stream more than the cores keep up with would slow every stream down: refused at once.
		std::optional<FCountedSlot> Realtime = FCountedSlot::TryTake(Context.RealtimeSessions, Context.RealtimeCapacity);
		if (!Realtime)
		{
			const std::string Reason = "server busy: " + std::to_string(Context.RealtimeCapacity) + " real-time sessions at once, try again later";
			CountSessionRefusal(ERefusal::RealtimeSessions, true);
			std::make_shared<FWebSocketRefusal>(std::move(Stream), Context, std::move(Connection))->Start(Parser->release(), FAsrStreamSession::MakeError(Reason), beast::websocket::close_code::try_again_later, Reason);
			return;
		}
		Context.Metrics->CountSessionStarted(true);
		std::make_shared<FAsrStreamSession>(std::move(Stream), Context, std::move(Connection), std::move(*Session), std::move(*Realtime))->Start(Parser->release());
	}
	else
	{
		Context.Metrics->CountSessionStarted(false);
		std::make_shared<FTtsStreamSession>(std::move(Stream), Context, std::move(Connection), std::move(*Session))->Start(Parser->release());
	}
}

void FHttpSession::RunJson(EHttpRoute Route)
{
	boost::asio::post(Route == EHttpRoute::Recognize ? Context.RequestWorkers : Context.Workers, [Self = shared_from_this(), Route, Work = Work]
		{
			// The request has been answered 499 already.
			if (Work->IsCancelled())
			{
				return;
			}
			auto Deliver = [Self, Work](FApiAnswer Result)
			{
				boost::asio::post(Self->Stream.get_executor(), [Self, Work, Result = std::move(Result)]() mutable
					{
						if (!Work->IsCancelled())
						{
							Self->Answer(std::move(Result));
						}
					});
			};
			// A recognition begins once a decoder takes it; the rest begin here.
			if (Route != EHttpRoute::Recognize)
			{
				Work->Begin();
			}
			const std::string& Body = Self->Parser->get().body();
			const FSpeechApi& Api = Self->Context.Api;
			try
			{
				switch (Route)
				{
					case EHttpRoute::Recognize:
						Api.Recognize(Self->RequestId, Body, Deliver, Work);
						break;
					case EHttpRoute::Synthesize:
						Deliver(Api.Synthesize(Self->RequestId, Body, Work));
						break;
					case EHttpRoute::Classify:
						Deliver(Api.Classify(Self->RequestId, Body));
						break;
					default:
						Deliver(Api.Punctuate(Self->RequestId, Body));
						break;
				}
			}
			catch (const std::exception& Exception)
			{
				FApiAnswer Failure = MakeErrorAnswer(EServerCode::UnknownError, "Unknown error occurred.", Self->RequestId);
				Failure.Note = Exception.what();
				Deliver(std::move(Failure));
			}
		});
}

void FHttpSession::Answer(FApiAnswer Result, bool bCloseAfter, std::string_view ContentType)
{
	// From here on the answer ends the request, whatever the client does.
	StopWatchingClient();
	const auto& Request = Parser->get();
	auto Response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(Result.HttpStatus), Request.version() == 0 ? 11 : Request.version());
	Response->set(http::field::server, ServerProduct);
	Response->set(http::field::content_type, ContentType);
	if (Result.HttpStatus == 405)
	{
		const FHttpRoute* Entry = FindHttpRoute(PathOf(Request.target()), false);
		Response->set(http::field::allow, Entry != nullptr && Entry->Method == http::verb::get ? "GET" : "POST");
	}
	if (Result.HttpStatus == 503)
	{
		Response->set(http::field::retry_after, "1");
	}
	const bool bKeepAlive = !bCloseAfter && KeepsAlive();
	Response->keep_alive(bKeepAlive);
	Response->body() = std::move(Result.Body);
	Response->prepare_payload();
	PendingResponse = Response;
	Stream.expires_after(Context.Options.TransferTimeout);
	http::async_write(Stream, *Response, [Self = shared_from_this(), Status = Result.HttpStatus, Code = Result.Code, Note = std::move(Result.Note), bKeepAlive](beast::error_code Error, size_t Bytes) mutable
		{
			if (!Self->IsOperatorRequest())
			{
				Self->Context.Metrics->CountSent(Bytes);
			}
			Self->OnAnswerWritten(Status, Code, std::move(Note), bKeepAlive, Error);
		});
}

void FHttpSession::OnAnswerWritten(unsigned HttpStatus, int Code, std::string Note, bool bKeepAlive, beast::error_code Error)
{
	PendingResponse.reset();
	// After a failed write, the delivery error takes the place of the note in the log and the
	// connection is not reused.
	FinishRequest(HttpStatus, Code, Error ? "answer not delivered: " + Error.message() : Note, bKeepAlive && !Error);
}

void FHttpSession::FinishRequest(unsigned HttpStatus, int Code, std::string_view Note, bool bKeepAlive)
{
	const auto& Request = Parser->get();
	const std::chrono::steady_clock::duration Took = std::chrono::steady_clock::now() - RequestStart;
	// Its bytes first: once a request is counted, all of its figures are.
	if (!IsOperatorRequest())
	{
		Context.Metrics->CountReceived(std::exchange(ReceivedBytes, 0));
	}
	Context.Metrics->CountRequest(RouteEntry, HttpStatus, Code, Took);
	// A balancer checks health every second: those lines are for debugging, the health check logs
	// its changes. An answer that the server could not serve the request is worth a look.
	const bool bHealth = std::exchange(bHealthCheck, false);
	const ELogLevel Level = bHealth ? ELogLevel::Debug : (HttpStatus >= 500 ? ELogLevel::Warning : ELogLevel::Info);
	if (Context.Log.IsEnabled(Level))
	{
		const double Millis = std::chrono::duration<double, std::milli>(Took).count();
		FLogLine Line(Client);
		Line.Add("method", Request.method_string()).Add("path", PathOf(Request.target())).AddInteger("status", HttpStatus);
		if (Code != 0)
		{
			Line.AddInteger("code", Code, "code=");
		}
		Line.AddDecimal("latency", Millis, 1, "", " ms").Add("requestId", RequestId, "requestId=");
		if (!Note.empty())
		{
			Line.Add("note", Note, "(", ")");
		}
		Context.Log.Write(Level, Line);
	}
	StopWatchingClient();
	Work.reset();
	bStreamedWork = false;
	if (bKeepAlive && !Context.Drain.IsDraining())
	{
		if (Buffer.size() > 0)
		{
			ReadHeader();
		}
		else
		{
			WaitForNextRequest();
		}
		return;
	}
	Close();
}

bool FHttpSession::IsOperatorRequest() const
{
	return RouteEntry != nullptr && RouteEntry->bOperator;
}

void FHttpSession::CountSessionRefusal(ERefusal Reason, bool bRecognition)
{
	Context.Metrics->CountRefusal(Reason);
	if (bRecognition)
	{
		Context.Metrics->CountRealtimeRefusal(Reason);
	}
}

bool FHttpSession::KeepsAlive() const
{
	return Parser->get().keep_alive() && !Context.Drain.IsDraining();
}

void FHttpSession::OnServerDraining()
{
	if (bAwaitingRequest)
	{
		// The read ends with operation_aborted, which closes the connection.
		Stream.cancel();
	}
}

void FHttpSession::Close()
{
	beast::error_code Ignored;
	Stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, Ignored);
	if (Parser && (!Parser->is_done() || bUnreadInput))
	{
		// The client may still be sending a body we refused. Closing now would make the kernel
		// answer its data with a reset that can destroy our answer in flight, so read it away first.
		// A client too slow for its deadline gets no longer than its head had to take the answer.
		Stream.expires_after(bTooSlow ? std::min<std::chrono::milliseconds>(DrainTimeout, Context.Options.HeadTimeout) : DrainTimeout);
		Drain();
		return;
	}
	Stream.close();
}

void FHttpSession::Drain()
{
	// The deadline set in Close covers the whole drain rather than each read, so a client sending
	// slowly cannot stretch it. The data is overwritten by the next read without being looked at.
	Stream.async_read_some(boost::asio::buffer(DrainBuffer), [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
		{
			Self->DrainedBytes += Bytes;
			// The client closing its side arrives as an error too and is the usual end. The byte
			// limit stops a client that sends fast without ending.
			if (Error || Self->DrainedBytes > Self->Context.Options.MaxBodyBytes)
			{
				Self->Stream.close();
				return;
			}
			Self->Drain();
		});
}
} // namespace VocalithServer
