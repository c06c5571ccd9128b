#pragma once

#include "ServerContext.h"
#include "SerialQueue.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace VocalithServer
{
/**
 * What both streaming channels share: the handshake, a read loop that can pause while
 * speech work catches up or while too much waits to go out, an ordered queue of outgoing text
 * messages, a close that waits for that queue, a time limit for "start", an idle timer and one
 * log line at the end. Handlers run on the connection's strand; speech work goes through Work,
 * in order.
 */
class FStreamingSession : public std::enable_shared_from_this<FStreamingSession>
{
public:
	FStreamingSession(boost::beast::tcp_stream&& Stream, FServerContext& InContext, FCountedSlot InConnection, FCountedSlot InSession, std::string_view InPath);
	virtual ~FStreamingSession();

	void Start(boost::beast::http::request<boost::beast::http::string_body> Upgrade);

protected:
	/**
	 * Handle one message; false for one the channel does not understand (answered "no valid json
	 * data", or ignored), which does not keep the session from its idle timeout.
	 */
	virtual bool OnText(std::string_view Text) = 0;
	virtual bool OnBinary(std::span<const uint8_t> Data) = 0;
	/** What the end-of-session log line should say about the session's work. */
	virtual std::string DescribeSession() const = 0;
	/** Tells the client why its session ends in the channel's own message, and closes with code 1008. */
	virtual void RefuseSession(std::string_view Reason) = 0;
	/** True while the client waits for the server (a decoder, a synthesis): the session is not idle then. */
	virtual bool IsAwaitingServer() const = 0;

	/** The client sent "start" in time: the session is no longer ended for lack of it. Strand only. */
	void MarkStarted();

	/**
	 * Queues one text message. Strand only; messages go out in the order queued. Sending one keeps
	 * the session from its idle timeout unless it answers junk (bKeepsAlive false).
	 */
	void Send(std::string Message, bool bKeepsAlive = true);
	/** Closes once everything queued so far has gone out. Strand only. */
	void CloseAfterSending(boost::beast::websocket::close_code Code, std::string_view Reason);
	/** Stops reading new messages until ResumeReading: the work queue is long enough. Strand only. */
	void PauseReading();
	void ResumeReading();
	/** Runs Job on the strand, unless the session has ended by then. Safe from any thread. */
	void OnStrand(std::function<void()> Job);

	/** The connection's strand, for timers of the session. */
	boost::asio::any_io_executor GetStrand() { return Socket.get_executor(); }

	/** A log line about this session: its client, "WS", its path and id; the caller adds what happened. */
	FLogLine MakeLogLine() const;

	/** True once the session has ended; speech work still queued can skip itself. */
	bool HasEnded() const { return bEnded.load(); }

	template<typename TSession>
	std::shared_ptr<TSession> SharedAs()
	{
		return std::static_pointer_cast<TSession>(shared_from_this());
	}

	FServerContext& Context;
	std::shared_ptr<FSerialQueue> Work;
	const std::string SessionId;

private:
	void OnAccepted(boost::beast::error_code Error);
	void Read();
	void OnRead(boost::beast::error_code Error, size_t Bytes);
	void WriteNext();
	void OnWritten(boost::beast::error_code Error);
	void RestartIdleTimer();
	void End(std::string_view Reason);
	/** Lets every queued message go, and gives the memory back to the system after a large queue. */
	void ReleaseOutbox();

	FCountedSlot Connection;
	FCountedSlot SessionSlot;
	std::string Path;
	/** Taken at the start, as the socket is closed before the session's last log line. */
	std::string Client;
	boost::beast::http::request<boost::beast::http::string_body> UpgradeRequest;
	boost::beast::websocket::stream<boost::beast::tcp_stream> Socket;
	boost::beast::flat_buffer ReadBuffer;
	boost::asio::steady_timer IdleTimer;
	boost::asio::steady_timer StartTimer;
	struct FQueuedMessage
	{
		std::string Text;
		bool bKeepsAlive = true;
	};
	std::deque<FQueuedMessage> Outbox;
	/** What the queued messages cost in memory, their bookkeeping included. */
	size_t OutboxBytes = 0;
	size_t PeakOutboxBytes = 0;
	bool bWriting = false;
	bool bReading = false;
	bool bHandlingMessage = false;
	bool bPaused = false;
	/** Reading waits until the client has taken most of what is queued for it. */
	bool bOutboxFull = false;
	bool bCloseQueued = false;
	bool bStartSeen = false;
	bool bClosing = false;
	boost::beast::websocket::close_reason PendingClose;
	FDrainNotice::FWatchId DrainWatch = 0;
	std::atomic<bool> bEnded = false;
	std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
};
} // namespace VocalithServer
