#include "HttpClient.h"

#include "BlockingOperation.h"

#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <cctype>

namespace VocalithWire
{
namespace Asio = boost::asio;
namespace Beast = boost::beast;
namespace Http = Beast::http;
using FClock = std::chrono::steady_clock;

namespace
{
// Large enough for any answer a test provokes, small enough that a runaway one fails the call.
constexpr uint64_t BodyLimit = uint64_t(1) << 30;

bool EqualsIgnoringCase(std::string_view InLeft, std::string_view InRight)
{
	return InLeft.size() == InRight.size() && std::equal(InLeft.begin(), InLeft.end(), InRight.begin(), [](char Left, char Right)
			   {
				   return std::tolower(static_cast<unsigned char>(Left)) == std::tolower(static_cast<unsigned char>(Right));
			   });
}

/** Writes the request to a connected InStream and reads the answer, chunk by chunk when it is chunked. */
template<typename StreamType>
FHttpReply Exchange(Asio::io_context& InIo, StreamType& InStream, std::string_view InMethod, std::string_view InTarget, std::string_view InBody, const FHeaderFields& InHeaders, const FChunkHandler& InOnChunk)
{
	FHttpReply Reply;
	Http::request<Http::string_body> Request(Http::string_to_verb(InMethod), std::string(InTarget), 11);
	Request.set(Http::field::host, "127.0.0.1");
	const bool bOwnContentType = std::any_of(InHeaders.begin(), InHeaders.end(), [](const auto& Header)
		{
			return EqualsIgnoringCase(Header.first, "Content-Type");
		});
	if (!bOwnContentType && !InBody.empty())
	{
		Request.set(Http::field::content_type, "application/json");
	}
	for (const auto& [Name, Value] : InHeaders)
	{
		Request.set(Name, Value);
	}
	Request.body() = std::string(InBody);
	Request.prepare_payload();
	const FClock::time_point Sent = FClock::now();
	if (const Beast::error_code Error = RunOperation(InIo, [&](auto Handler)
			{
				Http::async_write(InStream, Request, Handler);
			}))
	{
		Reply.Error = "write: " + Error.message();
		return Reply;
	}

	Beast::flat_buffer Buffer;
	Http::response_parser<Http::string_body> Parser;
	Parser.body_limit(BodyLimit);
	std::string Chunk;
	auto OnChunkBody = [&Chunk](uint64_t InRemaining, std::string_view InData, Beast::error_code& OutError)
	{
		Chunk.append(InData.data(), InData.size());
		if (InRemaining == InData.size())
		{
			OutError = Http::error::end_of_chunk;
		}
		return InData.size();
	};
	Parser.on_chunk_body(OnChunkBody);
	while (!Parser.is_done())
	{
		const Beast::error_code Error = RunOperation(InIo, [&](auto Handler)
			{
				Http::async_read(InStream, Buffer, Parser, Handler);
			});
		if (Error == Http::error::end_of_chunk)
		{
			if (InOnChunk && !InOnChunk(FClock::now() - Sent, Chunk))
			{
				Reply.Error = "abandoned";
				break;
			}
			Reply.Body += Chunk;
			Reply.Chunks.push_back(std::move(Chunk));
			Chunk.clear();
			continue;
		}
		if (Error)
		{
			Reply.Error = "read: " + Error.message();
			break;
		}
	}
	if (Parser.is_header_done())
	{
		const auto& Response = Parser.get();
		Reply.Status = Response.result_int();
		for (const auto& Field : Response)
		{
			Reply.Headers.emplace_back(std::string(Field.name_string()), std::string(Field.value()));
		}
		Reply.bChunked = Response.chunked();
		if (!Reply.bChunked)
		{
			Reply.Body = Response.body();
		}
	}
	Reply.bComplete = Parser.is_done();
	return Reply;
}

FHttpReply Failed(const std::string& InStep, const Beast::error_code& InError)
{
	FHttpReply Reply;
	Reply.Error = InStep + ": " + InError.message();
	return Reply;
}
} // namespace

std::string FHttpReply::GetHeader(std::string_view InName) const
{
	for (const auto& [Key, Value] : Headers)
	{
		if (EqualsIgnoringCase(Key, InName))
		{
			return Value;
		}
	}
	return {};
}

FHttpReply SendHttpRequest(uint16_t InPort, std::string_view InMethod, std::string_view InTarget, std::string_view InBody, const FHeaderFields& InHeaders, std::chrono::milliseconds InTimeout, const FChunkHandler& InOnChunk)
{
	Asio::io_context Io;
	Beast::tcp_stream Stream(Io);
	Stream.expires_after(InTimeout);
	if (const Beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{
				Stream.async_connect(LocalEndpoint(InPort), Handler);
			}))
	{
		return Failed("connect", Error);
	}
	FHttpReply Reply = Exchange(Io, Stream, InMethod, InTarget, InBody, InHeaders, InOnChunk);
	Beast::error_code Ignored;
	Stream.socket().shutdown(Asio::ip::tcp::socket::shutdown_both, Ignored);
	return Reply;
}

FHttpReply SendHttpsRequest(uint16_t InPort, std::string_view InTarget, const std::string& InTrustedCertificatePem, std::chrono::milliseconds InTimeout)
{
	Asio::io_context Io;
	Asio::ssl::context Context(Asio::ssl::context::tls_client);
	Context.set_verify_mode(Asio::ssl::verify_peer);
	if (!InTrustedCertificatePem.empty())
	{
		Context.add_certificate_authority(Asio::buffer(InTrustedCertificatePem));
	}
	Beast::ssl_stream<Beast::tcp_stream> Stream(Io, Context);
	Stream.set_verify_callback(Asio::ssl::host_name_verification("127.0.0.1"));
	Beast::get_lowest_layer(Stream).expires_after(InTimeout);
	if (const Beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{
				Beast::get_lowest_layer(Stream).async_connect(LocalEndpoint(InPort), Handler);
			}))
	{
		return Failed("connect", Error);
	}
	if (const Beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{
				Stream.async_handshake(Asio::ssl::stream_base::client, Handler);
			}))
	{
		return Failed("handshake", Error);
	}
	return Exchange(Io, Stream, "GET", InTarget, {}, {}, {});
}

std::string SendRawBytes(uint16_t InPort, std::string_view InBytes, std::chrono::milliseconds InTimeout, bool bInHalfClose)
{
	Asio::io_context Io;
	Beast::tcp_stream Stream(Io);
	Stream.expires_after(InTimeout);
	if (RunOperation(Io, [&](auto Handler)
			{
				Stream.async_connect(LocalEndpoint(InPort), Handler);
			}))
	{
		return {};
	}
	RunOperation(Io, [&](auto Handler)
		{
			Asio::async_write(Stream, Asio::buffer(InBytes.data(), InBytes.size()), Handler);
		});
	if (bInHalfClose)
	{
		Beast::error_code Ignored;
		Stream.socket().shutdown(Asio::ip::tcp::socket::shutdown_send, Ignored);
	}
	std::string Answer;
	auto Storage = Asio::dynamic_buffer(Answer);
	RunOperation(Io, [&](auto Handler)
		{
			Asio::async_read(Stream, Storage, Handler);
		});
	return Answer;
}
} // namespace VocalithWire
