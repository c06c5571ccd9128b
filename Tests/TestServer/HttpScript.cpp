#include "HttpScript.h"

#include "StopSignal.h"

#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <memory>

namespace VocalithTest
{
namespace
{
std::string StatusLine(int Status)
{
	const boost::beast::http::status Known = boost::beast::http::int_to_status(static_cast<unsigned>(Status));
	const std::string Reason = Known == boost::beast::http::status::unknown ? std::string("Unknown") : std::string(boost::beast::http::obsolete_reason(Known));
	return "HTTP/1.1 " + std::to_string(Status) + " " + Reason + "\r\n";
}

std::optional<size_t> ParseContentLength(const FHeaders& Headers)
{
	if (!HasHeader(Headers, "Content-Length"))
	{
		return std::nullopt;
	}
	const std::string Text = FindHeader(Headers, "Content-Length");
	size_t Length = 0;
	std::from_chars(Text.data(), Text.data() + Text.size(), Length);
	return Length;
}
} // namespace

FHttpResponder::FHttpResponder(IHttpLink& InLink, const FStopSignal& InStopSignal, bool bInKeepAlive)
	: Link(InLink), StopSignal(InStopSignal), bKeepAlive(bInKeepAlive)
{
}

void FHttpResponder::Respond(int Status, std::string_view Body, const FHeaders& Headers)
{
	// A Content-Length among Headers is kept as it is, so a test can announce a wrong length.
	FHeaders WithLength = Headers;
	if (!HasHeader(Headers, "Content-Length"))
	{
		WithLength.emplace_back("Content-Length", std::to_string(Body.size()));
	}
	SendHeaders(Status, WithLength);
	SendChunk(Body);
}

void FHttpResponder::SendHeaders(int Status, const FHeaders& Headers, bool bInChunked)
{
	ContentLength = ParseContentLength(Headers);
	bChunked = !ContentLength && bInChunked;
	std::string Head = StatusLine(Status);
	for (const auto& [Name, Value] : Headers)
	{
		Head += Name + ": " + Value + "\r\n";
	}
	if (bChunked)
	{
		Head += "Transfer-Encoding: chunked\r\n";
	}
	// Without any length the body runs to the end of the connection, so it cannot be reused.
	if (!ContentLength && !bChunked)
	{
		bKeepAlive = false;
	}
	if (!bKeepAlive)
	{
		Head += "Connection: close\r\n";
	}
	Head += "\r\n";
	bHeadersSent = true;
	bComplete = ContentLength == 0;
	Link.Write(Head);
}

bool FHttpResponder::SendChunk(std::string_view Bytes)
{
	if (!bChunked)
	{
		BodyBytesSent += Bytes.size();
		bComplete = ContentLength && BodyBytesSent >= *ContentLength;
		return Link.Write(Bytes);
	}
	// An empty chunk would end the body, so empty pieces are simply not sent.
	if (Bytes.empty())
	{
		return true;
	}
	char Size[24];
	const auto Result = std::to_chars(Size, Size + sizeof(Size), Bytes.size(), 16);
	std::string Chunk(Size, Result.ptr);
	Chunk += "\r\n";
	Chunk += Bytes;
	Chunk += "\r\n";
	return Link.Write(Chunk);
}

void FHttpResponder::EndBody()
{
	if (bChunked && !bComplete)
	{
		bComplete = true;
		Link.Write("0\r\n\r\n");
	}
}

void FHttpResponder::SendBytes(std::string_view Bytes)
{
	// Bytes outside the framing leave the connection in an unknown state: it ends afterwards.
	bKeepAlive = false;
	Link.Write(Bytes);
}

bool FHttpResponder::Sleep(std::chrono::milliseconds Duration)
{
	return StopSignal.Sleep(Duration);
}

void FHttpResponder::Cut()
{
	bClosed = true;
	Link.Cut();
}

void FHttpResponder::Stall()
{
	bKeepAlive = false;
	Link.WaitForPeerClose();
}

bool FHttpResponder::CanContinue() const
{
	return bHeadersSent && bComplete && bKeepAlive && !bClosed;
}

namespace HttpScript
{
namespace
{
FHttpHandler SendPieces(int Status, std::vector<std::string> Pieces, std::chrono::milliseconds Pause, FHeaders Headers, bool bCutAtEnd)
{
	return [=](const FRecordedRequest&, FHttpResponder& Responder)
	{
		Responder.SendHeaders(Status, Headers);
		for (size_t Index = 0; Index < Pieces.size(); ++Index)
		{
			if (Index > 0 && !Responder.Sleep(Pause))
			{
				return;
			}
			Responder.SendChunk(Pieces[Index]);
		}
		if (bCutAtEnd)
		{
			Responder.Cut();
		}
		else
		{
			Responder.EndBody();
		}
	};
}
} // namespace

FHeaders JsonContentType()
{
	return {{"Content-Type", "application/json"}};
}

FHttpHandler Reply(int Status, std::string Body, FHeaders Headers)
{
	return [=](const FRecordedRequest&, FHttpResponder& Responder)
	{
		Responder.Respond(Status, Body, Headers);
	};
}

FHttpHandler ReplyJson(int Status, std::string Body)
{
	return Reply(Status, std::move(Body), JsonContentType());
}

FHttpHandler Delayed(std::chrono::milliseconds Delay, FHttpHandler Then)
{
	return [=](const FRecordedRequest& Request, FHttpResponder& Responder)
	{
		if (Responder.Sleep(Delay))
		{
			Then(Request, Responder);
		}
	};
}

FHttpHandler Chunked(int Status, std::vector<std::string> Pieces, std::chrono::milliseconds Pause, FHeaders Headers)
{
	return SendPieces(Status, std::move(Pieces), Pause, std::move(Headers), false);
}

FHttpHandler ChunkedThenCut(int Status, std::vector<std::string> Pieces, std::chrono::milliseconds Pause, FHeaders Headers)
{
	return SendPieces(Status, std::move(Pieces), Pause, std::move(Headers), true);
}

FHttpHandler CutMidBody(int Status, std::string Body, size_t BytesBeforeCut, FHeaders Headers)
{
	return [=](const FRecordedRequest&, FHttpResponder& Responder)
	{
		FHeaders WithLength = Headers;
		WithLength.emplace_back("Content-Length", std::to_string(Body.size()));
		Responder.SendHeaders(Status, WithLength);
		Responder.SendChunk(std::string_view(Body).substr(0, BytesBeforeCut));
		Responder.Cut();
	};
}

FHttpHandler Flood(int Status, std::string Prefix, std::optional<uint64_t> BodyBytes, std::string Suffix, FHeaders Headers)
{
	return [=](const FRecordedRequest&, FHttpResponder& Responder)
	{
		FHeaders WithLength = Headers;
		if (BodyBytes)
		{
			WithLength.emplace_back("Content-Length", std::to_string(*BodyBytes));
		}
		Responder.SendHeaders(Status, WithLength);
		const std::string Filler(64 * 1024, 'A');
		uint64_t Left = BodyBytes.value_or(std::numeric_limits<uint64_t>::max());
		auto Send = [&](std::string_view Piece)
		{
			Piece = Piece.substr(0, std::min<uint64_t>(Piece.size(), Left));
			Left -= Piece.size();
			return Responder.SendChunk(Piece);
		};
		if (!Send(Prefix))
		{
			return;
		}
		while (Left > Suffix.size())
		{
			if (!Send(std::string_view(Filler).substr(0, std::min<uint64_t>(Filler.size(), Left - Suffix.size()))))
			{
				return;
			}
		}
		Send(Suffix);
	};
}

FHttpHandler Stall()
{
	return [](const FRecordedRequest&, FHttpResponder& Responder)
	{
		Responder.Stall();
	};
}

FHttpHandler CutWithoutAnswer()
{
	return [](const FRecordedRequest&, FHttpResponder& Responder)
	{
		Responder.Cut();
	};
}

FHttpHandler Sequence(std::vector<FHttpHandler> Handlers)
{
	auto NextIndex = std::make_shared<std::atomic<size_t>>(0);
	return [Handlers = std::move(Handlers), NextIndex](const FRecordedRequest& Request, FHttpResponder& Responder)
	{
		if (Handlers.empty())
		{
			return;
		}
		const size_t Index = std::min(NextIndex->fetch_add(1), Handlers.size() - 1);
		Handlers[Index](Request, Responder);
	};
}
} // namespace HttpScript
} // namespace VocalithTest
