#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** Something that happened on a WebSocket, reported from the I/O thread in the order it happened. */
struct FWebSocketSessionEvent
{
	enum class EKind
	{
		Connected,
		ConnectionError,
		Message,
		Closed,
	};

	EKind Kind = EKind::Connected;
	/** A piece of a message's payload, the error text or the close reason. */
	std::string Bytes;
	bool bBinary = false;
	/** For a piece: what is still to come of the frame it belongs to (not of the message). */
	uint64_t BytesRemaining = 0;
	/** For a piece: the last of its message. */
	bool bMessageEnd = false;
	int32_t StatusCode = 0;
	bool bWasClean = false;
};

/**
 * One client WebSocket on Boost.Beast, over TCP for ws:// and TLS for wss://. Its network work
 * runs on the I/O thread; Connect, Send and Close may be called from any thread and take effect
 * there in the order they were called. A session ends with exactly one ConnectionError or Closed
 * event; it keeps itself alive while work is pending, so its owner may drop it at any time (Close
 * first for a clean ending). Messages are reported in pieces as the engine's socket receives them:
 * at most a receive buffer of one frame each, so that a message sent in several frames comes in at
 * least as many pieces. A wss:// server must present a certificate for the address's host that the
 * system's authorities, or the file VOCALITH_HTTP_CA_FILE names, vouch for, as for HTTPS.
 */
class FWebSocketSession
{
public:
	using FHeaderList = std::vector<std::pair<std::string, std::string>>;
	/** Takes one event; false to pause reading until ResumeReading. */
	using FEventSink = std::function<bool(FWebSocketSessionEvent&&)>;

	/** A session for Url, over TLS when it is a wss:// address; nothing happens before Connect. */
	static std::shared_ptr<FWebSocketSession> Create(boost::asio::io_context& InContext, std::string InUrl, std::string InProtocol, FHeaderList InUpgradeHeaders, FEventSink InSink);

	virtual ~FWebSocketSession() = default;

	/** Starts connecting; only the first call counts. */
	virtual void Connect() = 0;
	/** Queues one message; false (and nothing queued) unless the session is open. */
	virtual bool Send(std::string Payload, bool bBinary) = 0;
	/** Starts the closing handshake after the messages already queued, or abandons a connection attempt. */
	virtual void Close(uint16_t Code, std::string Reason) = 0;
	/** Goes on reading after the sink paused it; nothing when reading goes on anyway. Any thread. */
	virtual void ResumeReading() = 0;
};
