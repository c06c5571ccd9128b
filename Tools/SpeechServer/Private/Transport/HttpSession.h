#pragma once

#include "HttpRoutes.h"
#include "ResponseEnvelope.h"
#include "ServerContext.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace VocalithServer
{
/** Why a connection beyond a limit is refused: what the client is told, and what its log line adds. */
struct FConnectionRefusal
{
	std::string Reason;
	std::string Note;
	ERefusal Kind = ERefusal::Connections;
};

/**
 * One HTTP connection: reads requests one after another (keep-alive), hands JSON work to the
 * speech workers, answers, and passes WebSocket upgrades on to a session of their own.
 * All its handlers run on the connection's strand.
 */
class FHttpSession : public std::enable_shared_from_this<FHttpSession>
{
public:
	/** InRefusal: a connection beyond a limit, whose one request is only told that the server is busy, and why. */
	FHttpSession(boost::asio::ip::tcp::socket&& Socket, FServerContext& InContext, FCountedSlot InConnection, std::optional<FConnectionRefusal> InRefusal = std::nullopt);
	~FHttpSession();

	void Run();

	/** For a streamed answer: the connection, the request being answered and its id. */
	boost::beast::tcp_stream& GetStream() { return Stream; }
	const boost::beast::http::request<boost::beast::http::string_body>& GetRequest() const { return Parser->get(); }
	const std::string& GetRequestId() const { return RequestId; }
	FServerContext& GetContext() { return Context; }
	/** The engine work of the current request: cancelled once its client has gone. */
	const std::shared_ptr<FRequestWork>& GetWork() const { return Work; }

	/** Whether the connection stays open after the current answer: the client asks for it and the server is not stopping. */
	bool KeepsAlive() const;

	/** Sends a whole answer to the current request. */
	void Answer(FApiAnswer Answer, bool bCloseAfter = false, std::string_view ContentType = "application/json");

	/** Ends the current request (log line included) and reads the next one, or closes. */
	void FinishRequest(unsigned HttpStatus, int Code, std::string_view Note, bool bKeepAlive);

	/** Ends the current request, whose client has closed its connection, with a 499 log line and closes. */
	void FinishForGoneClient();

private:
	void ReadHeader();
	/** How long a head may take to arrive. */
	std::chrono::milliseconds GetHeadLimit() const;
	void WaitForNextRequest();
	void RefuseBusy();
	void OnHeader(boost::beast::error_code Error);
	/** Answers or closes after a failed read of the request; false when the read succeeded. */
	bool EndOnReadError(boost::beast::error_code Error);
	/** Refuses a request whose body two readers could frame differently; false when its framing is sound. */
	bool RefuseAmbiguousFraming();
	void ReadBody();
	/** Reads what has come of the body, with a deadline that moves on as the body comes at the least rate. */
	void ReadBodyPiece();
	/** Ends the read under way at Deadline, unless it is done or given a later deadline by then. */
	void SetReadDeadline(std::chrono::steady_clock::time_point Deadline);
	/** Waits for the read deadline; once it has passed, cancels the read under way until that read ends. */
	void WaitForReadDeadline();
	std::chrono::steady_clock::time_point GetBodyDeadline() const;
	void OnBody(boost::beast::error_code Error);
	void Route();
	/** Hands the connection to a streaming session, or refuses it when the server has no room. */
	void Upgrade(bool bRecognition);
	/** Takes a place in the server's queue for the current request's work; false (and answered busy) when it is full. */
	bool QueueWork(bool bStreamed);
	/** Notices the client closing its connection while the work of its request waits or runs. */
	void WatchClient();
	void StopWatchingClient();
	void OnClientGone();
	void RunJson(EHttpRoute Route);
	void OnAnswerWritten(unsigned HttpStatus, int Code, std::string Note, bool bKeepAlive, boost::beast::error_code Error);
	void Close();
	void Drain();
	/** The current request is for the operators' routes, whose traffic is not counted. */
	bool IsOperatorRequest() const;
	void CountSessionRefusal(ERefusal Reason, bool bRecognition);
	/** A stopping server closes a connection that waits for its next request; one with a request goes on. */
	void OnServerDraining();

	FServerContext& Context;
	FCountedSlot Connection;
	/** Taken at the start, as the socket may be closed by the time a request's log line is written. */
	std::string Client;
	boost::beast::tcp_stream Stream;
	/** Ends a head or body that comes too slowly; the stream's own deadline would close the connection unanswered. */
	boost::asio::steady_timer ReadTimer;
	/** Bounded, so that a chunk line or trailer without end is refused instead of kept. */
	boost::beast::flat_buffer Buffer;
	std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> Parser;
	std::shared_ptr<void> PendingResponse;
	std::string RequestId;
	std::chrono::steady_clock::time_point RequestStart;
	std::chrono::steady_clock::time_point BodyStart;
	size_t BodyBytes = 0;
	/** What the current request's head and body took on the wire. */
	size_t ReceivedBytes = 0;
	/** The route the current request's head names; null when it names none. */
	const FHttpRoute* RouteEntry = nullptr;
	bool bReading = false;
	/** The head or body being read ran past its deadline. */
	bool bTooSlow = false;
	/** The client may have sent more than the request read: it is read away before closing. */
	bool bUnreadInput = false;
	std::array<char, 16 * 1024> DrainBuffer;
	size_t DrainedBytes = 0;
	std::optional<FConnectionRefusal> Refusal;
	FDrainNotice::FWatchId DrainWatch = 0;
	/** Between requests of a kept-alive connection. */
	bool bAwaitingRequest = false;
	/** The current request is a health or readiness check or a scrape of the metrics, whose log line is a debug one. */
	bool bHealthCheck = false;
	std::shared_ptr<FRequestWork> Work;
	/** The current request's work answers it piece by piece and ends the request itself. */
	bool bStreamedWork = false;
	bool bWatchingClient = false;
};
} // namespace VocalithServer
