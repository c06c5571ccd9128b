#include "BeastTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace VocalithTest
{
namespace Net = boost::asio;
namespace Beast = boost::beast;
namespace Http = boost::beast::http;
using FTcp = Net::ip::tcp;

namespace
{
FTcp::endpoint LocalEndpoint(uint16_t Port)
{
	return FTcp::endpoint(Net::ip::make_address_v4("127.0.0.1"), Port);
}

FClientResponse Failed(const Beast::error_code& Error)
{
	FClientResponse Result;
	Result.Error = Error.message();
	return Result;
}

template<class TStream>
FClientResponse Exchange(TStream& Stream, const std::string& Method, const std::string& Target, const std::string& Body, const FHeaders& Headers)
{
	FClientResponse Result;
	Beast::error_code Error;
	Http::request<Http::string_body> Request(Http::string_to_verb(Method), Target, 11);
	Request.set(Http::field::host, "127.0.0.1");
	for (const auto& [Name, Value] : Headers)
	{
		Request.set(Name, Value);
	}
	Request.body() = Body;
	Request.prepare_payload();
	Http::write(Stream, Request, Error);

	Beast::flat_buffer Buffer;
	Http::response_parser<Http::string_body> Parser;
	Parser.body_limit(uint64_t(1) << 30);
	auto OnChunk = [&Result](uint64_t, Beast::string_view Piece, Beast::error_code&) -> size_t
	{
		Result.Chunks.back().append(Piece.data(), Piece.size());
		Result.Body.append(Piece.data(), Piece.size());
		return Piece.size();
	};
	auto OnChunkHeader = [&Result](uint64_t, Beast::string_view, Beast::error_code&)
	{
		Result.Chunks.emplace_back();
	};
	Parser.on_chunk_header(OnChunkHeader);
	Parser.on_chunk_body(OnChunk);
	Http::read(Stream, Buffer, Parser, Error);
	if (Error)
	{
		Result.Error = Error.message();
	}
	if (Parser.is_header_done())
	{
		Result.Status = static_cast<int>(Parser.get().result_int());
		for (const auto& Field : Parser.get())
		{
			Result.Headers.emplace_back(std::string(Field.name_string()), std::string(Field.value()));
		}
	}
	// A chunked body goes to the callbacks only; any other stays in the parser.
	Result.Body += Parser.get().body();
	// The chunk callbacks also see the last, empty chunk.
	if (!Result.Chunks.empty() && Result.Chunks.back().empty())
	{
		Result.Chunks.pop_back();
	}
	return Result;
}
} // namespace

FClientResponse SendHttp(uint16_t Port, const std::string& Method, const std::string& Target, const std::string& Body, const FHeaders& Headers)
{
	Net::io_context IoContext;
	FTcp::socket Socket(IoContext);
	Beast::error_code Error;
	Socket.connect(LocalEndpoint(Port), Error);
	if (Error)
	{
		return Failed(Error);
	}
	return Exchange(Socket, Method, Target, Body, Headers);
}

FClientResponse SendHttps(uint16_t Port, const std::string& Target, const std::string& TrustedCertificatePem)
{
	Net::io_context IoContext;
	Net::ssl::context Context(Net::ssl::context::tls_client);
	Context.set_verify_mode(Net::ssl::verify_peer);
	if (!TrustedCertificatePem.empty())
	{
		Context.add_certificate_authority(Net::buffer(TrustedCertificatePem));
	}
	Net::ssl::stream<FTcp::socket> Stream(IoContext, Context);
	Stream.set_verify_callback(Net::ssl::host_name_verification("127.0.0.1"));
	Beast::error_code Error;
	Stream.next_layer().connect(LocalEndpoint(Port), Error);
	if (!Error)
	{
		Stream.handshake(Net::ssl::stream_base::client, Error);
	}
	if (Error)
	{
		return Failed(Error);
	}
	return Exchange(Stream, "GET", Target, "", {});
}

FHeaders WebSocketUpgradeHeaders()
{
	return {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}, {"Sec-WebSocket-Version", "13"}};
}

FWebSocketTestClient::FWebSocketTestClient(uint16_t Port, const std::string& Path)
    : Socket(IoContext)
{
	Beast::error_code Error;
	Socket.next_layer().connect(LocalEndpoint(Port), Error);
	if (Error)
	{
		return;
	}
	Socket.auto_fragment(false);
	Socket.read_message_max(size_t(1) << 30);
	Socket.handshake("127.0.0.1", Path, Error);
	bConnected = !Error;
}

void FWebSocketTestClient::SendText(const std::string& Text)
{
	Beast::error_code Error;
	Socket.text(true);
	Socket.write(Net::buffer(Text), Error);
}

void FWebSocketTestClient::SendBinary(const std::string& Bytes)
{
	Beast::error_code Error;
	Socket.binary(true);
	Socket.write(Net::buffer(Bytes), Error);
}

bool FWebSocketTestClient::Receive(std::string& OutMessage, bool& bOutText)
{
	Beast::flat_buffer Buffer;
	Beast::error_code Error;
	Socket.read(Buffer, Error);
	if (Error)
	{
		CloseCode = Error == Beast::websocket::error::closed ? Socket.reason().code : 0;
		return false;
	}
	OutMessage = Beast::buffers_to_string(Buffer.data());
	bOutText = Socket.got_text();
	return true;
}

void FWebSocketTestClient::Close(uint16_t Code)
{
	Beast::error_code Error;
	Socket.close(Beast::websocket::close_reason(Code), Error);
}
} // namespace VocalithTest
