#include "StreamingSession.h"

#include "ClientAddress.h"
#include "ServerVersion.h"
#include "RequestId.h"

#include <boost/asio/post.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace VocalithServer
{
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace
{
// A client that stops reading while audio keeps coming is dropped beyond this much queued output.
constexpr size_t MaxOutboxBytes = 64 * 1024 * 1024;
// Beyond this much queued output no more messages are read, so a client that sends and never reads
// makes the server queue little: a few audio pieces, or a few thousand short answers.
constexpr size_t OutboxReadPauseBytes = 256 * 1024;
// A session that queued this much gives the memory back to the system once it is gone.
constexpr size_t OutboxGiveBackBytes = 4 * 1024 * 1024;
constexpr std::string_view GoingAwayReason = "going away: the server is stopping";

/** What one queued message holds: its text's buffer, its place in the queue, and the allocator's header. */
template<typename TQueuedMessage>
size_t CostOfQueued(const TQueuedMessage& Message)
{
	constexpr size_t AllocationHeaderBytes = 16;
	return sizeof(TQueuedMessage) + Message.Text.capacity() + AllocationHeaderBytes;
}
} // namespace

FStreamingSession::FStreamingSession(beast::tcp_stream&& Stream, FServerContext& InContext, FCountedSlot InConnection, FCountedSlot InSession, std::string_view InPath)
	: Context(InContext), Work(std::make_shared<FSerialQueue>(InContext.Workers)), SessionId(NewRequestId()), Connection(std::move(InConnection)), SessionSlot(std::move(InSession)), Path(InPath), Socket(std::move(Stream)), IdleTimer(Socket.get_executor()), StartTimer(Socket.get_executor())
{
	Client = GetClientAddress(beast::get_lowest_layer(Socket).socket());
}

FStreamingSession::~FStreamingSession()
{
	if (DrainWatch != 0)
	{
		Context.Drain.Unwatch(DrainWatch);
	}
}

void FStreamingSession::Start(beast::http::request<beast::http::string_body> Upgrade)
{
	// A stopping server lets a session run to its end for the drain time, then closes it as going away.
	DrainWatch = Context.Drain.Watch([Weak = weak_from_this()](EDrainStep Step)
		{
			const std::shared_ptr<FStreamingSession> Self = Weak.lock();
			if (Self && Step == EDrainStep::Deadline)
			{
				Self->OnStrand([Self]
					{
						Self->CloseAfterSending(websocket::close_code::going_away, GoingAwayReason);
					});
			}
		});
	UpgradeRequest = std::move(Upgrade);
	// The HTTP session's deadline for the upgrade request still runs on the TCP stream; the
	// WebSocket has timeouts of its own, and the old deadline would cut the line unsaid.
	beast::get_lowest_layer(Socket).expires_never();
	websocket::stream_base::timeout Timeouts;
	Timeouts.handshake_timeout = Context.Options.TransferTimeout;
	// Pings find peers that vanished without a word; the idle timer below finds silent ones and
	// closes them with a reason, so it must come first: the stream's own timeout drops the line unsaid.
	// The stream pings after half its idle time. Its timer must not expire with ours: a ping timer
	// that fires once the close has begun cuts the close handshake short.
	Timeouts.idle_timeout = Context.Options.IdleTimeout * 3;
	Timeouts.keep_alive_pings = true;
	Socket.set_option(Timeouts);
	Socket.set_option(websocket::stream_base::decorator([](websocket::response_type& Response)
		{
			Response.set(beast::http::field::server, ServerProduct);
		}));
	Socket.read_message_max(Context.Options.MaxMessageBytes);
	Socket.async_accept(UpgradeRequest, [Self = shared_from_this()](beast::error_code Error)
		{
			Self->OnAccepted(Error);
		});
}

void FStreamingSession::OnAccepted(beast::error_code Error)
{
	if (Error)
	{
		End("handshake failed: " + Error.message());
		return;
	}
	RestartIdleTimer();
	// A weak hold: the timer must not keep an ended session alive.
	StartTimer.expires_after(Context.Options.StartTimeout);
	StartTimer.async_wait([Weak = weak_from_this()](beast::error_code TimerError)
		{
			const std::shared_ptr<FStreamingSession> Self = Weak.lock();
			if (TimerError || !Self || Self->bEnded || Self->bCloseQueued || Self->bStartSeen)
			{
				return;
			}
			char Reason[64];
			std::snprintf(Reason, sizeof(Reason), "no \"start\" within %g s", std::chrono::duration<double>(Self->Context.Options.StartTimeout).count());
			Self->RefuseSession(Reason);
		});
	Read();
}

void FStreamingSession::MarkStarted()
{
	bStartSeen = true;
	StartTimer.cancel();
}

void FStreamingSession::Read()
{
	// A message being handled is still in the read buffer: the next read starts once it is done.
	if (bReading || bPaused || bOutboxFull || bEnded || bHandlingMessage)
	{
		return;
	}
	bReading = true;
	Socket.async_read(ReadBuffer, [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
		{
			Self->OnRead(Error, Bytes);
		});
}

void FStreamingSession::OnRead(beast::error_code Error, size_t Bytes)
{
	bReading = false;
	Context.Metrics->CountReceived(Bytes);
	if (Error)
	{
		if (bClosing)
		{
			// Our close handshake is under way; its completion ends the session, so that the
			// line is not cut before the client has the close frame.
			return;
		}
		if (Error == websocket::error::closed)
		{
			End("closed by client");
		}
		else if (Error == websocket::error::message_too_big)
		{
			End("message too big");
		}
		else
		{
			End(Error.message());
		}
		return;
	}
	// After our close frame went out, whatever still arrives is only read to reach the close.
	if (!bCloseQueued)
	{
		const auto Data = ReadBuffer.cdata();
		bHandlingMessage = true;
		const bool bUnderstood = Socket.got_text() ? OnText(std::string_view(static_cast<const char*>(Data.data()), Data.size()))
		                                           : OnBinary(std::span<const uint8_t>(static_cast<const uint8_t*>(Data.data()), Data.size()));
		bHandlingMessage = false;
		// Junk must not keep a session open: only messages of the channel count as activity.
		if (bUnderstood && !bCloseQueued)
		{
			RestartIdleTimer();
		}
	}
	ReadBuffer.consume(ReadBuffer.size());
	Read();
}

void FStreamingSession::Send(std::string Message, bool bKeepsAlive)
{
	if (bEnded || bCloseQueued)
	{
		return;
	}
	FQueuedMessage Queued{std::move(Message), bKeepsAlive};
	OutboxBytes += CostOfQueued(Queued);
	PeakOutboxBytes = std::max(PeakOutboxBytes, OutboxBytes);
	if (OutboxBytes > MaxOutboxBytes)
	{
		End("client does not read");
		return;
	}
	Outbox.push_back(std::move(Queued));
	if (OutboxBytes > OutboxReadPauseBytes)
	{
		bOutboxFull = true;
	}
	WriteNext();
}

void FStreamingSession::OnStrand(std::function<void()> Job)
{
	boost::asio::post(Socket.get_executor(), [Self = shared_from_this(), Job = std::move(Job)]
		{
			if (!Self->bEnded)
			{
				Job();
			}
		});
}

void FStreamingSession::CloseAfterSending(websocket::close_code Code, std::string_view Reason)
{
	if (bCloseQueued || bEnded)
	{
		return;
	}
	bCloseQueued = true;
	PendingClose = websocket::close_reason(Code, beast::string_view(Reason.data(), Reason.size()));
	// The close completes through the read loop, so reading must go on.
	bPaused = false;
	Read();
	WriteNext();
}

void FStreamingSession::PauseReading()
{
	// A queued close completes through the read loop.
	if (!bCloseQueued)
	{
		bPaused = true;
	}
}

void FStreamingSession::ResumeReading()
{
	bPaused = false;
	Read();
}

void FStreamingSession::WriteNext()
{
	if (bWriting || bEnded)
	{
		return;
	}
	if (!Outbox.empty())
	{
		bWriting = true;
		Socket.text(true);
		Socket.async_write(boost::asio::buffer(Outbox.front().Text), [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
			{
				Self->Context.Metrics->CountSent(Bytes);
				Self->OnWritten(Error);
			});
		return;
	}
	if (bCloseQueued && !bClosing)
	{
		bClosing = true;
		bWriting = true;
		Socket.async_close(PendingClose, [Self = shared_from_this()](beast::error_code Error)
			{
				Self->bWriting = false;
				Self->End(Error ? "close failed: " + Error.message() : "closed: " + std::string(Self->PendingClose.reason));
			});
	}
}

void FStreamingSession::OnWritten(beast::error_code Error)
{
	bWriting = false;
	if (bEnded)
	{
		ReleaseOutbox();
		return;
	}
	OutboxBytes -= CostOfQueued(Outbox.front());
	const bool bKeepsAlive = Outbox.front().bKeepsAlive;
	Outbox.pop_front();
	if (Error)
	{
		End("send failed: " + Error.message());
		return;
	}
	if (bKeepsAlive)
	{
		RestartIdleTimer();
	}
	WriteNext();
	if (bOutboxFull && OutboxBytes <= OutboxReadPauseBytes / 2)
	{
		bOutboxFull = false;
		Read();
	}
}

void FStreamingSession::RestartIdleTimer()
{
	IdleTimer.expires_after(Context.Options.IdleTimeout);
	IdleTimer.async_wait([Self = shared_from_this()](beast::error_code Error)
		{
			if (Error || Self->bEnded)
			{
				return;
			}
			// A close that has not gone out or been answered within another idle time never will:
		    // the client reads nothing.
			if (Self->bCloseQueued)
			{
				Self->End("idle timeout, the close was not taken");
				return;
			}
			// A client waiting for a busy server is not idle, however long the wait.
			if (!Self->IsAwaitingServer())
			{
				Self->CloseAfterSending(websocket::close_code::going_away, "idle timeout");
			}
			Self->RestartIdleTimer();
		});
}

FLogLine FStreamingSession::MakeLogLine() const
{
	FLogLine Line(Client);
	Line.Add("method", "WS").Add("path", Path).Add("session", SessionId, "session=");
	return Line;
}

void FStreamingSession::End(std::string_view Reason)
{
	if (bEnded)
	{
		return;
	}
	bEnded = true;
	IdleTimer.cancel();
	StartTimer.cancel();
	beast::error_code Ignored;
	beast::get_lowest_layer(Socket).socket().close(Ignored);
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
	char Timing[32];
	std::snprintf(Timing, sizeof(Timing), "%.2f s", Seconds);
	Context.Log.Write(ELogLevel::Info, MakeLogLine().Add("message", DescribeSession() + ", " + Timing).Add("note", Reason, "(", ")"));
	// A write under way still uses the first message; its completion lets the queue go.
	if (!bWriting)
	{
		ReleaseOutbox();
	}
}

void FStreamingSession::ReleaseOutbox()
{
	Outbox.clear();
	Outbox.shrink_to_fit();
	OutboxBytes = 0;
	if (PeakOutboxBytes > OutboxGiveBackBytes)
	{
		// Freed small blocks stay with the allocator, and a client that read slowly leaves many.
		PeakOutboxBytes = 0;
		malloc_trim(0);
	}
}
} // namespace VocalithServer
