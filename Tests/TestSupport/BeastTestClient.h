#pragma once

#include "RecordedTraffic.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VocalithTest
{
/** What a plain Beast client saw of one HTTP exchange. */
struct FClientResponse
{
	int Status = 0;
	FHeaders Headers;
	std::string Body;
	/** The body's chunks as they were framed on the wire. */
	std::vector<std::string> Chunks;
	/** Empty when the whole response arrived; else what went wrong (e.g. "partial message"). */
	std::string Error;
};

/** Sends one request on a fresh connection and reads the answer. */
FClientResponse SendHttp(uint16_t Port, const std::string& Method, const std::string& Target, const std::string& Body = {}, const FHeaders& Headers = {});

/** GETs Target over TLS, verifying the server against TrustedCertificatePem only (empty: trusting nothing). */
FClientResponse SendHttps(uint16_t Port, const std::string& Target, const std::string& TrustedCertificatePem);

/** The header fields of a WebSocket upgrade request, to see how a handshake is answered. */
FHeaders WebSocketUpgradeHeaders();

/** A blocking WebSocket client on 127.0.0.1; the connect happens in the constructor. */
class FWebSocketTestClient
{
public:
	FWebSocketTestClient(uint16_t Port, const std::string& Path);

	bool IsConnected() const { return bConnected; }

	void SendText(const std::string& Text);
	void SendBinary(const std::string& Bytes);
	/** The next message; false when the connection ended (see GetCloseCode). */
	bool Receive(std::string& OutMessage, bool& bOutText);
	/** The server's close code after Receive failed on a close frame; 0 when the link dropped without one. */
	uint16_t GetCloseCode() const { return CloseCode; }
	void Close(uint16_t Code);

private:
	boost::asio::io_context IoContext;
	boost::beast::websocket::stream<boost::asio::ip::tcp::socket> Socket;
	bool bConnected = false;
	uint16_t CloseCode = 0;
};
} // namespace VocalithTest
