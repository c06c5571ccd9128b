#pragma once

#include "RecordedTraffic.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithTest
{
class FStopSignal;

/** The byte link under one HTTP exchange; the server supplies it. */
class IHttpLink
{
public:
	virtual ~IHttpLink() = default;
	/** Writes all bytes; false when the link is gone. */
	virtual bool Write(std::string_view Bytes) = 0;
	/** Closes the TCP connection at once, with no further bytes. */
	virtual void Cut() = 0;
	/** Blocks until the client closes the connection (or the server stops), discarding what it sends. */
	virtual void WaitForPeerClose() = 0;
};

/**
 * What a handler uses to answer one request, on the connection's own thread: a whole response
 * with Respond, or the pieces of one (SendHeaders, SendChunk, EndBody) with pauses, cuts and
 * stalls between them. A response that is not complete when the handler returns ends the
 * connection, which is how a body without a length ends.
 */
class FHttpResponder
{
public:
	FHttpResponder(IHttpLink& InLink, const FStopSignal& InStopSignal, bool bInKeepAlive);

	/** A whole response with a Content-Length (the one in Headers, if any, is sent instead). */
	void Respond(int Status, std::string_view Body, const FHeaders& Headers = {});

	/**
	 * The status line and the header fields. Without a "Content-Length" among Headers the body
	 * is sent chunked ("Transfer-Encoding: chunked" is added) unless bChunked is false, in which
	 * case the body is whatever follows until the connection ends.
	 */
	void SendHeaders(int Status, const FHeaders& Headers = {}, bool bChunked = true);

	/** One piece of the body: one HTTP chunk when chunked, else the bytes as they are; false when the link is gone. */
	bool SendChunk(std::string_view Bytes);

	/** Ends a chunked body with the last, empty chunk. */
	void EndBody();

	/** Bytes exactly as given, outside any framing (for malformed responses). */
	void SendBytes(std::string_view Bytes);

	/** Waits; returns false at once when the server is stopping. */
	bool Sleep(std::chrono::milliseconds Duration);

	/** Closes the connection now, whatever has been sent. */
	void Cut();

	/** Never answers: waits until the client gives up and closes, or the server stops. */
	void Stall();

	/** True when a complete response went out and the connection may carry the next request. */
	bool CanContinue() const;

private:
	IHttpLink& Link;
	const FStopSignal& StopSignal;
	bool bKeepAlive = true;
	bool bHeadersSent = false;
	bool bChunked = false;
	bool bComplete = false;
	bool bClosed = false;
	std::optional<size_t> ContentLength;
	size_t BodyBytesSent = 0;
};

/**
 * A route's answer. It runs on the connection's thread, once per request, possibly at the same
 * time as other connections' handlers: state it shares with the test needs its own lock.
 */
using FHttpHandler = std::function<void(const FRecordedRequest& Request, FHttpResponder& Responder)>;

/** Canned handlers. Durations are real time on the server's side. */
namespace HttpScript
{
/** The "Content-Type" "application/json" field, as FastAPI sends it. */
FHeaders JsonContentType();

/** A status and a body with a Content-Length. */
FHttpHandler Reply(int Status, std::string Body, FHeaders Headers = {});

/** Reply with "Content-Type" "application/json". */
FHttpHandler ReplyJson(int Status, std::string Body);

/** Waits Delay, then runs Then. */
FHttpHandler Delayed(std::chrono::milliseconds Delay, FHttpHandler Then);

/**
 * A chunked body sent piece by piece with Pause before each piece after the first; the way the
 * streaming synthesis endpoint answers (no Content-Type unless Headers give one).
 */
FHttpHandler Chunked(int Status, std::vector<std::string> Pieces, std::chrono::milliseconds Pause, FHeaders Headers = {});

/** As Chunked, but the connection is cut after the last piece instead of ending the body. */
FHttpHandler ChunkedThenCut(int Status, std::vector<std::string> Pieces, std::chrono::milliseconds Pause, FHeaders Headers = {});

/** Announces the whole Body's Content-Length, sends its first BytesBeforeCut bytes and cuts. */
FHttpHandler CutMidBody(int Status, std::string Body, size_t BytesBeforeCut, FHeaders Headers = JsonContentType());

/**
 * A body of BodyBytes bytes that is never held whole: Prefix, then filler ('A', which is also
 * Base64), then Suffix, sent in 64 KB pieces with a Content-Length of BodyBytes, however much of
 * it goes out. Without BodyBytes the body is chunked and never ends. Sending stops when the
 * client goes away or the server stops.
 */
FHttpHandler Flood(int Status, std::string Prefix, std::optional<uint64_t> BodyBytes, std::string Suffix = {}, FHeaders Headers = JsonContentType());

/** Reads the request and never answers, until the client closes or the server stops. */
FHttpHandler Stall();

/** Closes the connection as soon as the request has been read, with no answer at all. */
FHttpHandler CutWithoutAnswer();

/** The Nth request gets the Nth handler; after the last, the last one repeats. */
FHttpHandler Sequence(std::vector<FHttpHandler> Handlers);
} // namespace HttpScript
} // namespace VocalithTest
