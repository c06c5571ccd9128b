#include "HttpSynthesisStream.h"

#include "ServerVersion.h"
#include "HttpSession.h"
#include "PcmPieceAssembler.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <cstdio>
#include <deque>

namespace VocalithServer
{
namespace beast = boost::beast;
namespace http = beast::http;

namespace
{
// 0.3 s at 16 kHz: small enough for a quick first piece, large enough to keep chunks few.
constexpr size_t PieceSamples = 4800;

class FHttpSynthesisStream : public std::enable_shared_from_this<FHttpSynthesisStream>
{
public:
	explicit FHttpSynthesisStream(std::shared_ptr<FHttpSession> InSession)
		: Session(std::move(InSession)), Work(Session->GetWork()), Header(http::status::ok, Session->GetRequest().version()), Serializer(Header)
	{
	}

	void Start()
	{
		boost::asio::post(Session->GetContext().Workers, [Self = shared_from_this()]
			{
				Self->Synthesize();
			});
	}

private:
	// On a worker: check the request, then synthesize, handing pieces to the connection's strand.
	void Synthesize()
	{
		if (IsCancelled(Work))
		{
			boost::asio::post(Session->GetStream().get_executor(), [Self = shared_from_this()]
				{
					Self->bEnded = true;
					Self->Session->FinishForGoneClient();
				});
			return;
		}
		BeginWork(Work);
		FServerContext& Context = Session->GetContext();
		FSynthesisStreamRequest Request;
		if (std::optional<FApiAnswer> Refusal = Context.Api.ReadSynthesisStream(Session->GetRequestId(), Session->GetRequest().body(), Request))
		{
			boost::asio::post(Session->GetStream().get_executor(), [Self = shared_from_this(), Refusal = std::move(*Refusal)]() mutable
				{
					Self->Session->Answer(std::move(Refusal));
				});
			return;
		}
		boost::asio::post(Session->GetStream().get_executor(), [Self = shared_from_this()]
			{
				Self->WriteHeader();
			});
		FPcmPieceAssembler Assembler(PieceSamples);
		std::optional<FSynthesisProblem> Problem = Context.Api.SynthesizeBounded(Request.Text, FSynthesisSettings{Request.SpeakerId, 1.0, Session->GetRequestId()}, [this, &Assembler](std::span<const int16_t> Samples)
			{
				for (std::string& Piece : Assembler.Add(Samples))
				{
					PostPiece(std::move(Piece));
				}
				return !bCancelled.load() && !IsCancelled(Work);
			});
		if (!Problem)
		{
			PostPiece(Assembler.Flush());
		}
		boost::asio::post(Session->GetStream().get_executor(), [Self = shared_from_this(), Problem = std::move(Problem)]() mutable
			{
				Self->bSynthesisDone = true;
				Self->Problem = std::move(Problem);
				Self->WriteNext();
			});
	}

	void PostPiece(std::string Piece)
	{
		if (Piece.empty())
		{
			return;
		}
		boost::asio::post(Session->GetStream().get_executor(), [Self = shared_from_this(), Piece = std::move(Piece)]() mutable
			{
				if (Self->Pieces == 0)
				{
					Self->FirstPieceMillis = Self->MillisSinceStart();
				}
				++Self->Pieces;
				Self->Outbox.push_back(std::move(Piece));
				Self->WriteNext();
			});
	}

	void WriteHeader()
	{
		// Deployed servers send no content type here; the body is Base64 text either way.
		Header.set(http::field::server, ServerProduct);
		Header.keep_alive(Session->KeepsAlive());
		Header.chunked(true);
		bWriting = true;
		Session->GetStream().expires_after(Session->GetContext().Options.TransferTimeout);
		http::async_write_header(Session->GetStream(), Serializer, [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
			{
				Self->CountSent(Bytes);
				Self->OnWritten(Error);
			});
	}

	void WriteNext()
	{
		if (bWriting || bEnded || !Serializer.is_header_done())
		{
			return;
		}
		beast::tcp_stream& Stream = Session->GetStream();
		if (!Outbox.empty())
		{
			bWriting = true;
			Stream.expires_after(Session->GetContext().Options.TransferTimeout);
			boost::asio::async_write(Stream, http::make_chunk(boost::asio::buffer(Outbox.front())), [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
				{
					Self->CountSent(Bytes);
					Self->Outbox.pop_front();
					Self->OnWritten(Error);
				});
			return;
		}
		if (!bSynthesisDone)
		{
			return;
		}
		if (Problem)
		{
			// The status line went out with the first piece, so a cut-off body is all that can tell the client.
			End(Problem->Note + ", body cut short: " + Problem->Description, false);
			return;
		}
		bWriting = true;
		Stream.expires_after(Session->GetContext().Options.TransferTimeout);
		boost::asio::async_write(Stream, http::make_chunk_last(), [Self = shared_from_this()](beast::error_code Error, size_t Bytes)
			{
				Self->CountSent(Bytes);
				Self->bWriting = false;
				if (Error)
				{
					Self->End("client gone: " + Error.message(), false);
					return;
				}
				Self->End(Self->Describe(), Self->Header.keep_alive());
			});
	}

	void CountSent(size_t Bytes) { Session->GetContext().Metrics->CountSent(Bytes); }

	void OnWritten(beast::error_code Error)
	{
		bWriting = false;
		if (Error)
		{
			bCancelled = true;
			End("client gone: " + Error.message(), false);
			return;
		}
		WriteNext();
	}

	void End(const std::string& Note, bool bKeepAlive)
	{
		if (bEnded)
		{
			return;
		}
		bEnded = true;
		Session->FinishRequest(200, 0, Note, bKeepAlive);
	}

	std::string Describe() const
	{
		char Text[96];
		std::snprintf(Text, sizeof(Text), "%d pieces, first after %.1f ms", Pieces, FirstPieceMillis);
		return Text;
	}

	double MillisSinceStart() const
	{
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count();
	}

	std::shared_ptr<FHttpSession> Session;
	std::shared_ptr<FRequestWork> Work;
	http::response<http::empty_body> Header;
	http::response_serializer<http::empty_body> Serializer;
	std::deque<std::string> Outbox;
	std::atomic<bool> bCancelled = false;
	bool bWriting = false;
	bool bSynthesisDone = false;
	std::optional<FSynthesisProblem> Problem;
	bool bEnded = false;
	int Pieces = 0;
	double FirstPieceMillis = 0.0;
	std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
};
} // namespace

void StartHttpSynthesisStream(std::shared_ptr<FHttpSession> Session)
{
	std::make_shared<FHttpSynthesisStream>(std::move(Session))->Start();
}
} // namespace VocalithServer
