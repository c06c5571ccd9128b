#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VocalithTest
{
/** Header fields in the order they were sent or are to be sent; names keep their letter case. */
using FHeaders = std::vector<std::pair<std::string, std::string>>;

/** The value of the first field named Name (letter case ignored), or empty. */
std::string FindHeader(const FHeaders& Headers, std::string_view Name);
bool HasHeader(const FHeaders& Headers, std::string_view Name);

/** One HTTP request as the server received it, WebSocket handshakes included. */
struct FRecordedRequest
{
	std::string Method;
	/** The request target as sent, query included. */
	std::string Target;
	/** The target without its query. */
	std::string Path;
	FHeaders Headers;
	std::string Body;
	/** True for a WebSocket upgrade request, whether it was accepted or refused. */
	bool bWebSocketUpgrade = false;
	/** Number of the TCP connection it came on (0, 1, ... in accepting order), to tell reuse apart. */
	int Connection = 0;

	std::string GetHeader(std::string_view Name) const { return FindHeader(Headers, Name); }
};

enum class EFrameKind
{
	Text,
	Binary,
	/** A close frame sent by the client, or its answer to the server's close. */
	Close,
};

/** One WebSocket message received from a client. */
struct FRecordedFrame
{
	/** Number of the WebSocket session (0, 1, ... in handshake order). */
	int Session = 0;
	/** Path of the session's handshake. */
	std::string Path;
	EFrameKind Kind = EFrameKind::Text;
	/** The payload bytes exactly as received (for a close frame: the reason text). */
	std::string Bytes;
	/** The close code, for EFrameKind::Close only. */
	uint16_t CloseCode = 0;

	bool IsText() const { return Kind == EFrameKind::Text; }
	bool IsBinary() const { return Kind == EFrameKind::Binary; }
	bool IsClose() const { return Kind == EFrameKind::Close; }
};
} // namespace VocalithTest
