#pragma once

#include "ResponseEnvelope.h"
#include "ServerContext.h"

#include <boost/asio/ip/tcp.hpp>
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
/** What a request asks for, by the table of routes. */
enum class EHttpRoute;

/**
 * One HTTP connection: reads requests one after another (keep-alive), hands JSON work to the
 * speech workers, answers, and passes WebSocket upgrades on to a session of their own.
 * All its handlers run on the connection's strand.
 */
class FHttpSession : public std::enable_shared_from_this<FHttpSession>
{
public:
	/** bInRefusing: a connection beyond the slots, whose one request is only told that the server is busy. */
	FHttpSession(boost::asio::ip::tcp::socket&& Socket, FServerContext& InContext, FCountedSlot InConnection, bool bInRefusing = false);

	void Run();

	/** For a streamed answer: the connection, the request being answered and its id. */
	boost::beast::tcp_stream& GetStream() { return Stream; }
	const boost::beast::http::request<boost::beast::http::string_body>& GetRequest() const { return Parser->get(); }
	const std::string& GetRequestId() const { return RequestId; }
	FServerContext& GetContext() { return Context; }

	/** Sends a whole answer to the current request. */
	void Answer(FApiAnswer Answer, bool bCloseAfter = false);

	/** Ends the current request (log line included) and reads the next one, or closes. */
	void FinishRequest(unsigned HttpStatus, int Code, std::string_view Note, bool bKeepAlive);

private:
	void ReadHeader();
	void WaitForNextRequest();
	void RefuseBusy();
	void OnHeader(boost::beast::error_code Error);
	/** Answers or closes after a failed read of the request; false when the read succeeded. */
	bool EndOnReadError(boost::beast::error_code Error);
	void ReadBody();
	void OnBody(boost::beast::error_code Error);
	void Route();
	/** Hands the connection to a streaming session, or refuses it when the server has no room. */
	void Upgrade(bool bRecognition);
	void RunJson(EHttpRoute Route);
	void OnAnswerWritten(unsigned HttpStatus, int Code, std::string Note, bool bKeepAlive, boost::beast::error_code Error);
	void Close();
	void Drain();

	FServerContext& Context;
	FCountedSlot Connection;
	boost::beast::tcp_stream Stream;
	boost::beast::flat_buffer Buffer;
	std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> Parser;
	std::shared_ptr<void> PendingResponse;
	std::string RequestId;
	std::chrono::steady_clock::time_point RequestStart;
	std::array<char, 16 * 1024> DrainBuffer;
	size_t DrainedBytes = 0;
	bool bRefusing = false;
};
} // namespace VocalithServer
