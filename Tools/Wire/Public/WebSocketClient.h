#pragma once

#include "HttpClient.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace VocalithWire
{
struct FWebSocketMessage
{
	bool bText = true;
	std::string Data;
};

/** The header fields of a WebSocket upgrade request, to see how a plain HTTP request for one is answered. */
FHeaderFields MakeUpgradeHeaders();

/**
 * A blocking WebSocket client of 127.0.0.1. Every call has a deadline, and every message goes out
 * in one frame. One thread at a time: a call made while another runs on a second thread (a reader
 * thread beside a sending one) could run that call's completions and leave it waiting until its
 * deadline, so such a call ends the program with a message instead.
 */
class FWebSocketClient
{
public:
	FWebSocketClient();
	FWebSocketClient(FWebSocketClient&& Other) noexcept;
	FWebSocketClient& operator=(FWebSocketClient&& Other) noexcept;
	~FWebSocketClient();

	/** Handshake with ws://127.0.0.1:InPort/InPath; false with OutError on failure. */
	bool Connect(uint16_t InPort, std::string_view InPath, std::string& OutError, std::chrono::milliseconds InTimeout = std::chrono::seconds(10));
	bool SendText(std::string_view InText);
	bool SendBinary(std::span<const uint8_t> InData);
	bool SendBinary(std::string_view InData);

	/** The next message, or nothing when the connection closed or the deadline passed. */
	std::optional<FWebSocketMessage> Receive(std::chrono::milliseconds InTimeout = std::chrono::seconds(30));

	/** After Receive returned nothing: whether the server closed properly, and with which code (0 when the link dropped). */
	bool WasClosedByServer() const { return bClosedByServer; }
	int GetCloseCode() const { return CloseCode; }
	const std::string& GetCloseReason() const { return CloseReason; }

	/** Close handshake with InCode. */
	void Close(uint16_t InCode = 1000);
	/** Drops the TCP connection without any close frame, like a client that vanished. */
	void Abandon();

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
	bool bClosedByServer = false;
	int CloseCode = 0;
	std::string CloseReason;
};
} // namespace VocalithWire
