#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VocalithServer
{
/**
 * Plain blocking HTTP and WebSocket clients for talking to vocalith-server in tests and
 * benchmarks. Every call has a deadline, so a server that stalls fails the call instead of
 * hanging the caller. Only 127.0.0.1 is ever contacted.
 */
struct FHttpReply
{
	/** 0 when no answer arrived; then Error says why. */
	unsigned Status = 0;
	std::vector<std::pair<std::string, std::string>> Headers;
	std::string Body;
	bool bChunked = false;
	/** True when the body ended properly (final chunk or full length). */
	bool bComplete = false;
	std::string Error;

	/** The value of header Name (case-insensitive), or empty. */
	std::string GetHeader(std::string_view Name) const;
};

/**
 * Receives each body chunk as it arrives, with the time since the request was sent.
 * Returning false drops the connection at once, like a client that went away.
 */
using FChunkHandler = std::function<bool(std::chrono::steady_clock::duration Elapsed, std::string_view Chunk)>;

/** One request on a fresh connection. A JSON content type is sent unless Headers name another. */
FHttpReply SendHttpRequest(uint16_t Port, std::string_view Method, std::string_view Target, std::string_view Body, const std::vector<std::pair<std::string, std::string>>& Headers = {}, std::chrono::milliseconds Timeout = std::chrono::seconds(60), const FChunkHandler& OnChunk = {});

/**
 * Writes Bytes to a fresh connection and returns everything the server answered until it
 * closed. With bHalfClose the client then closes its sending side, as a finished client would;
 * without, it stays silent but connected.
 */
std::string SendRawBytes(uint16_t Port, std::string_view Bytes, std::chrono::milliseconds Timeout = std::chrono::seconds(10), bool bHalfClose = true);

struct FWebSocketMessage
{
	bool bText = true;
	std::string Data;
};

class FWebSocketClient
{
public:
	FWebSocketClient();
	FWebSocketClient(FWebSocketClient&& Other) noexcept;
	FWebSocketClient& operator=(FWebSocketClient&& Other) noexcept;
	~FWebSocketClient();

	/** Handshake with ws://127.0.0.1:Port/Path; false with OutError on failure. */
	bool Connect(uint16_t Port, std::string_view Path, std::string& OutError, std::chrono::milliseconds Timeout = std::chrono::seconds(10));
	bool SendText(std::string_view Text);
	bool SendBinary(std::span<const uint8_t> Data);

	/** The next message, or nothing when the connection closed or the deadline passed. */
	std::optional<FWebSocketMessage> Receive(std::chrono::milliseconds Timeout = std::chrono::seconds(30));

	/** After Receive returned nothing: whether the server closed properly, and with which code. */
	bool WasClosedByServer() const { return bClosedByServer; }
	int GetCloseCode() const { return CloseCode; }

	/** Normal close handshake. */
	void Close();
	/** Drops the TCP connection without any close frame, like a client that vanished. */
	void Abandon();

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
	bool bClosedByServer = false;
	int CloseCode = 0;
};
} // namespace VocalithServer
