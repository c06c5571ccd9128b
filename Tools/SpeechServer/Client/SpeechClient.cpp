/*
 * Drives asynchronous Boost.Asio and Beast operations to their end on the calling thread, so
 * callers see plain blocking functions. The HTTP and raw byte functions build a context and stream
 * for each call and rely on the stream's own expiry. The WebSocket client keeps both in FImpl
 * across calls and guards sending, receiving and closing with a separate timer. Connect has to
 * succeed before messages can be exchanged.
 */
#include "SpeechClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>

namespace VocalithServer
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using FClock = std::chrono::steady_clock;

namespace
{
const asio::ip::tcp::endpoint LocalEndpoint(uint16_t Port)
{
	return asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), Port);
}

bool EqualsIgnoringCase(std::string_view Left, std::string_view Right)
{
	// The size test comes first because std::equal reads as many characters from Right as Left
	// has. The casts matter because tolower is undefined for negative char values.
	return Left.size() == Right.size() && std::equal(Left.begin(), Left.end(), Right.begin(), [](char A, char B)
		{ return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B)); });
}

// Runs one asynchronous operation to its end on Io; the operation reports through the handler it is given.
// Only until then: timers the WebSocket stream keeps for itself must not hold the caller.
template <typename FStart>
beast::error_code RunOperation(asio::io_context& Io, FStart&& Start)
{
	beast::error_code Result;
	bool bFinished = false;
	Start([&](beast::error_code Error, auto&&...)
		{
			Result = Error;
			bFinished = true;
		});
	// A context that ran out of work stays stopped, and run_one would return 0 at once without
	// this.
	Io.restart();
	while (!bFinished && Io.run_one() > 0)
	{
	}
	return Result;
}

// As RunOperation, but cancels the socket when Timeout passes first; Cancel must do that.
template <typename FStart, typename FCancel>
beast::error_code RunWithDeadline(asio::io_context& Io, std::chrono::milliseconds Timeout, FStart&& Start, FCancel&& Cancel)
{
	beast::error_code Result;
	bool bFinished = false;
	// Both handlers refer to these locals, so the loop below also waits for the timer's handler;
	// one left queued would later write to a dead stack frame.
	bool bTimerDone = false;
	asio::steady_timer Timer(Io, Timeout);
	Timer.async_wait([&](beast::error_code Error)
		{
			bTimerDone = true;
			// Error is set when the wait was cancelled. bFinished covers a timer that had already
			// expired when the operation ended, since cancel cannot recall a queued handler.
			if (!Error && !bFinished)
			{
				Cancel();
			}
		});
	Start([&](beast::error_code Error, auto&&...)
		{
			Result = Error;
			bFinished = true;
			Timer.cancel();
		});
	Io.restart();
	while (!(bFinished && bTimerDone) && Io.run_one() > 0)
	{
	}
	return Result;
}
} // namespace

std::string FHttpReply::GetHeader(std::string_view Name) const
{
	for (const auto& [Key, Value] : Headers)
	{
		if (EqualsIgnoringCase(Key, Name))
		{
			return Value;
		}
	}
	return {};
}

FHttpReply SendHttpRequest(uint16_t Port, std::string_view Method, std::string_view Target, std::string_view Body, const std::vector<std::pair<std::string, std::string>>& Headers, std::chrono::milliseconds Timeout, const FChunkHandler& OnChunk)
{
	FHttpReply Reply;
	asio::io_context Io;
	beast::tcp_stream Stream(Io);
	const FClock::time_point Deadline = FClock::now() + Timeout;
	// One absolute deadline covers connecting, writing and the reads together, however many chunks
	// arrive.
	Stream.expires_at(Deadline);
	if (const beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{ Stream.async_connect(LocalEndpoint(Port), Handler); }))
	{
		Reply.Error = "connect: " + Error.message();
		return Reply;
	}
	http::request<http::string_body> Request(http::string_to_verb(Method), std::string(Target), 11);
	Request.set(http::field::host, "127.0.0.1:" + std::to_string(Port));
	const bool bOwnContentType = std::any_of(Headers.begin(), Headers.end(), [](const auto& Header)
		{ return EqualsIgnoringCase(Header.first, "Content-Type"); });
	if (!bOwnContentType && !Body.empty())
	{
		Request.set(http::field::content_type, "application/json");
	}
	// set replaces a field of the same name, so callers can override Host too, and the last of
	// repeated names wins.
	for (const auto& [Name, Value] : Headers)
	{
		Request.set(Name, Value);
	}
	Request.body() = std::string(Body);
	// Derives Content-Length from the body, so it must follow the assignment above.
	Request.prepare_payload();
	// Taken before the write starts, so the elapsed times given to OnChunk include sending the
	// request.
	const FClock::time_point Sent = FClock::now();
	if (const beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{ http::async_write(Stream, Request, Handler); }))
	{
		Reply.Error = "write: " + Error.message();
		return Reply;
	}
	beast::flat_buffer Buffer;
	http::response_parser<http::string_body> Parser;
	Parser.body_limit(256 * 1024 * 1024);
	std::string Chunk;
	// Remaining counts the bytes of the chunk still due, including Data. A 10-byte chunk arriving
	// as 6 and 4 gives 10 against 6, then 4 against 4, which ends it. The end_of_chunk error makes
	// async_read return so that the loop can hand the chunk over.
	auto OnChunkBody = [&](uint64_t Remaining, std::string_view Data, beast::error_code& Error)
	{
		Chunk.append(Data.data(), Data.size());
		if (Remaining == Data.size())
		{
			Error = http::error::end_of_chunk;
		}
		return Data.size();
	};
	Parser.on_chunk_body(OnChunkBody);
	while (!Parser.is_done())
	{
		// Buffer and Parser outlive each read because Buffer may already hold the start of the
		// next chunk.
		const beast::error_code Error = RunOperation(Io, [&](auto Handler)
			{ http::async_read(Stream, Buffer, Parser, Handler); });
		if (Error == http::error::end_of_chunk)
		{
			// A refused chunk is not added to Reply.Body.
			if (OnChunk && !OnChunk(FClock::now() - Sent, Chunk))
			{
				Reply.Error = "abandoned";
				Stream.close();
				break;
			}
			Reply.Body += Chunk;
			Chunk.clear();
			continue;
		}
		if (Error)
		{
			Reply.Error = "read: " + Error.message();
			break;
		}
	}
	// Runs after a failed read as well, so a reply cut off in its body still carries its status
	// and headers.
	if (Parser.is_header_done())
	{
		const auto& Response = Parser.get();
		Reply.Status = Response.result_int();
		for (const auto& Field : Response)
		{
			Reply.Headers.emplace_back(std::string(Field.name_string()), std::string(Field.value()));
		}
		Reply.bChunked = Response.chunked();
		// The chunk callback takes the data in place of the parser's own body, so only unchunked
		// bodies are fetched here.
		if (!Reply.bChunked)
		{
			Reply.Body = Response.body();
		}
	}
	Reply.bComplete = Parser.is_done();
	beast::error_code Ignored;
	Stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, Ignored);
	return Reply;
}

std::string SendRawBytes(uint16_t Port, std::string_view Bytes, std::chrono::milliseconds Timeout, bool bHalfClose)
{
	asio::io_context Io;
	beast::tcp_stream Stream(Io);
	Stream.expires_after(Timeout);
	if (RunOperation(Io, [&](auto Handler)
			{ Stream.async_connect(LocalEndpoint(Port), Handler); }))
	{
		return {};
	}
	// The result is ignored: a server may answer and close before taking all the bytes, and that
	// answer is still wanted.
	RunOperation(Io, [&](auto Handler)
		{ asio::async_write(Stream, asio::buffer(Bytes.data(), Bytes.size()), Handler); });
	if (bHalfClose)
	{
		beast::error_code Ignored;
		Stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, Ignored);
	}
	std::string Answer;
	auto Storage = asio::dynamic_buffer(Answer);
	// Reads until an error, normally end of stream. Whatever arrived before it is returned, so a
	// timeout yields a partial or empty answer.
	RunOperation(Io, [&](auto Handler)
		{ asio::async_read(Stream, Storage, Handler); });
	return Answer;
}

struct FWebSocketClient::FImpl
{
	// Declared before Socket, which is built on it and must be destroyed first.
	asio::io_context Io;
	websocket::stream<beast::tcp_stream> Socket{Io};

	// The pending operation then finishes with an error, which lets RunWithDeadline return.
	void CancelSocket()
	{
		beast::get_lowest_layer(Socket).cancel();
	}
};

FWebSocketClient::FWebSocketClient()
	: Impl(std::make_unique<FImpl>())
{
}

// The moved-from client has no Impl and can only be destroyed or assigned to.
FWebSocketClient::FWebSocketClient(FWebSocketClient&& Other) noexcept = default;
FWebSocketClient& FWebSocketClient::operator=(FWebSocketClient&& Other) noexcept = default;
// Defaulted here, where FImpl is complete, as unique_ptr needs that to delete it.
FWebSocketClient::~FWebSocketClient() = default;

// Connecting and the handshake each get the full Timeout, so the call can take up to twice as
// long.
bool FWebSocketClient::Connect(uint16_t Port, std::string_view Path, std::string& OutError, std::chrono::milliseconds Timeout)
{
	beast::tcp_stream& Stream = beast::get_lowest_layer(Impl->Socket);
	Stream.expires_after(Timeout);
	if (const beast::error_code Error = RunOperation(Impl->Io, [&](auto Handler)
			{ Stream.async_connect(LocalEndpoint(Port), Handler); }))
	{
		OutError = "connect: " + Error.message();
		return false;
	}
	// The connect deadline would otherwise stay armed and break later reads and writes; the
	// WebSocket layer's own timeouts take over.
	Stream.expires_never();
	websocket::stream_base::timeout Timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
	Timeouts.handshake_timeout = Timeout;
	Impl->Socket.set_option(Timeouts);
	Impl->Socket.read_message_max(64 * 1024 * 1024);
	if (const beast::error_code Error = RunOperation(Impl->Io, [&](auto Handler)
			{ Impl->Socket.async_handshake("127.0.0.1:" + std::to_string(Port), std::string(Path), Handler); }))
	{
		OutError = "handshake: " + Error.message();
		return false;
	}
	return true;
}

bool FWebSocketClient::SendText(std::string_view Text)
{
	// The message type persists on the stream, so both send methods set it before writing.
	Impl->Socket.text(true);
	return !RunWithDeadline(Impl->Io, std::chrono::seconds(30), [&](auto Handler)
		{ Impl->Socket.async_write(asio::buffer(Text.data(), Text.size()), Handler); }, [this]
		{ Impl->CancelSocket(); });
}

bool FWebSocketClient::SendBinary(std::span<const uint8_t> Data)
{
	Impl->Socket.binary(true);
	return !RunWithDeadline(Impl->Io, std::chrono::seconds(30), [&](auto Handler)
		{ Impl->Socket.async_write(asio::buffer(Data.data(), Data.size()), Handler); }, [this]
		{ Impl->CancelSocket(); });
}

std::optional<FWebSocketMessage> FWebSocketClient::Receive(std::chrono::milliseconds Timeout)
{
	beast::flat_buffer Buffer;
	const beast::error_code Error = RunWithDeadline(Impl->Io, Timeout, [&](auto Handler)
		{ Impl->Socket.async_read(Buffer, Handler); }, [this]
		{ Impl->CancelSocket(); });
	if (Error)
	{
		// Reported once the server's close frame has been handled. A timeout or a reset leaves the
		// flag and code untouched.
		if (Error == websocket::error::closed)
		{
			bClosedByServer = true;
			CloseCode = Impl->Socket.reason().code;
		}
		return std::nullopt;
	}
	return FWebSocketMessage{Impl->Socket.got_text(), beast::buffers_to_string(Buffer.data())};
}

void FWebSocketClient::Close()
{
	if (!Impl->Socket.is_open())
	{
		return;
	}
	// The close waits for the server's answering frame, but for five seconds at most.
	RunWithDeadline(Impl->Io, std::chrono::seconds(5), [&](auto Handler)
		{ Impl->Socket.async_close(websocket::close_code::normal, Handler); }, [this]
		{ Impl->CancelSocket(); });
}

void FWebSocketClient::Abandon()
{
	beast::error_code Ignored;
	// Works on the TCP socket beneath the WebSocket layer, which would otherwise send a close
	// frame.
	auto& Socket = beast::get_lowest_layer(Impl->Socket).socket();
	// Linger zero makes the close a reset, as when a process dies.
	Socket.set_option(asio::socket_base::linger(true, 0), Ignored);
	Socket.close(Ignored);
}
} // namespace VocalithServer
