#pragma once

#include "ServerContext.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <memory>
#include <string>

namespace VocalithServer
{
/**
 * A WebSocket the server cannot serve: the handshake, one optional text message saying why,
 * and a close with a code and a reason, so that the client learns more than a dropped line.
 */
class FWebSocketRefusal : public std::enable_shared_from_this<FWebSocketRefusal>
{
public:
	FWebSocketRefusal(boost::beast::tcp_stream&& Stream, FServerContext& InContext, FCountedSlot InConnection);

	void Start(boost::beast::http::request<boost::beast::http::string_body> Upgrade, std::string InMessage, boost::beast::websocket::close_code Code, std::string_view Reason);

private:
	void Close();
	void End(std::string_view Outcome);

	FServerContext& Context;
	FCountedSlot Connection;
	boost::beast::websocket::stream<boost::beast::tcp_stream> Socket;
	boost::beast::http::request<boost::beast::http::string_body> UpgradeRequest;
	std::string Message;
	boost::beast::websocket::close_reason Reason;
	std::string Client;
};
} // namespace VocalithServer
