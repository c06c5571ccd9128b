#include "PeakMemory.h"
#include "ProcessMemory.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace VocalithServer::Testing
{
namespace
{
using namespace std::chrono_literals;

std::string Repeat(std::string_view Piece, int Count)
{
	std::string Text;
	for (int Index = 0; Index < Count; ++Index)
	{
		Text += Piece;
	}
	return Text;
}

std::string TextBody(std::string_view Text)
{
	return VocalithWire::MakeSynthesisRequest({.Text = Text});
}

/** The synthesis worker processes of this test program's servers. */
std::vector<pid_t> FindSynthesisWorkers()
{
	std::vector<pid_t> Workers;
	for (const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator("/proc"))
	{
		const std::string Name = Entry.path().filename().string();
		if (Name.find_first_not_of("0123456789") != std::string::npos)
		{
			continue;
		}
		std::ifstream Stat(Entry.path() / "stat");
		std::string Line;
		std::getline(Stat, Line);
		const size_t AfterName = Line.rfind(')');
		std::istringstream Fields(AfterName == std::string::npos ? "" : Line.substr(AfterName + 2));
		std::string State;
		pid_t Parent = 0;
		Fields >> State >> Parent;
		std::ifstream CommandLine(Entry.path() / "cmdline");
		const std::string Command((std::istreambuf_iterator<char>(CommandLine)), std::istreambuf_iterator<char>());
		if (Parent == getpid() && Command.find("--synthesis-worker") != std::string::npos)
		{
			Workers.push_back(std::stoi(Name));
		}
	}
	return Workers;
}

constexpr int HostileConnectionSlots = 20;
// Room for the rows that hold sessions and a request or two at once, and for other peers besides.
constexpr int HostilePeerConnections = 12;
constexpr int HostileRealtimeSessions = 8;
constexpr auto HostileHeadTimeout = 700ms;

/**
 * An ordinary request any client might send; it must be answered soon, at most after the
 * "busy, retry" answers a well-behaved client follows while the slots are taken. Meanwhile an
 * attack runs it asks for punctuation, which no synthesis worker serves (one attack kills them).
 */
void ExpectOthersServed(uint16_t Port, std::string_view Path = "/paddlespeech/tts")
{
	const auto Started = std::chrono::steady_clock::now();
	FHttpReply Reply = SendHttpRequest(Port, "POST", Path, TextBody("still there"), {}, 10s);
	while (Reply.Status == 503 && std::chrono::steady_clock::now() - Started < 3s)
	{
		EXPECT_FALSE(Reply.GetHeader("Retry-After").empty());
		std::this_thread::sleep_for(100ms);
		Reply = SendHttpRequest(Port, "POST", Path, TextBody("still there"), {}, 10s);
	}
	EXPECT_EQ(Reply.Status, 200u) << Reply.Error;
	EXPECT_NE(Reply.Body.find("\"success\":true"), std::string::npos) << Reply.Body.substr(0, 200);
	EXPECT_LT(std::chrono::steady_clock::now() - Started, 3s);
}

/** The address of hostile peer Index: 127.0.0.2 and on, never the 127.0.0.1 ordinary requests of the tests come from. */
boost::asio::ip::address MakePeerAddress(int Index)
{
	return boost::asio::ip::address_v4(0x7F000002u + static_cast<uint32_t>(Index));
}

/** Plain TCP connections to the server that send only what they are told to. */
class FRawConnections
{
public:
	/** Count connections from Peers addresses in turn, each of which sends Opening first. */
	FRawConnections(uint16_t InPort, int Count, std::string_view InOpening = {}, int Peers = 1)
		: Port(InPort), Opening(InOpening)
	{
		for (int Index = 0; Index < Count; ++Index)
		{
			Connections.emplace_back(Io, MakePeerAddress(Index % Peers));
			Open(Connections.back());
		}
	}

	/** Sends one byte on every connection still open; false once the server closed all of them. */
	bool SendByteEach(char Byte)
	{
		bool bAnyOpen = false;
		for (FConnection& Connection : Connections)
		{
			boost::system::error_code Error;
			boost::asio::write(Connection.Socket, boost::asio::buffer(&Byte, 1), Error);
			bAnyOpen = bAnyOpen || !Error;
		}
		return bAnyOpen;
	}

	/** Opens again, at once, every connection the server answered or dropped, as a determined attacker would; sends one byte on the others. */
	void ReopenDroppedAndSendByte(char Byte)
	{
		for (FConnection& Connection : Connections)
		{
			pollfd Wait{Connection.Socket.native_handle(), POLLIN, 0};
			boost::system::error_code Error;
			if (::poll(&Wait, 1, 0) == 0)
			{
				boost::asio::write(Connection.Socket, boost::asio::buffer(&Byte, 1), Error);
			}
			if (Wait.revents != 0 || Error)
			{
				Connection.Socket.close(Error);
				Open(Connection);
			}
		}
	}

	/** Sends Bytes on connection Index; false once the server has closed it or answered. */
	bool SendBytes(size_t Index, std::string_view Bytes)
	{
		pollfd Wait{Connections[Index].Socket.native_handle(), POLLIN, 0};
		boost::system::error_code Error;
		boost::asio::write(Connections[Index].Socket, boost::asio::buffer(Bytes.data(), Bytes.size()), Error);
		return !Error && ::poll(&Wait, 1, 0) == 0;
	}

	/** What the server answered on connection Index until it closed it or said Until, for ten seconds at most. */
	std::string ReadAnswer(size_t Index, std::string_view Until = {})
	{
		// Asio's blocking reads wait in poll() without a limit, whatever the socket's receive
		// timeout says, so the limit is kept here.
		boost::asio::ip::tcp::socket& Socket = Connections[Index].Socket;
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		std::string Answer;
		boost::system::error_code Error;
		while (!Error && (Until.empty() || Answer.find(Until) == std::string::npos))
		{
			const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
			pollfd Wait{Socket.native_handle(), POLLIN, 0};
			if (Left.count() <= 0 || ::poll(&Wait, 1, static_cast<int>(Left.count())) <= 0)
			{
				ADD_FAILURE() << "no end of the answer within 10 s; so far: " << Answer.substr(0, 200);
				break;
			}
			char Piece[4096];
			Answer.append(Piece, Socket.read_some(boost::asio::buffer(Piece), Error));
		}
		return Answer;
	}

private:
	struct FConnection
	{
		FConnection(boost::asio::io_context& InIo, const boost::asio::ip::address& InFrom)
			: Socket(InIo), From(InFrom)
		{
		}

		boost::asio::ip::tcp::socket Socket;
		boost::asio::ip::address From;
	};

	void Open(FConnection& Connection)
	{
		boost::system::error_code Error;
		Connection.Socket.open(boost::asio::ip::tcp::v4(), Error);
		Connection.Socket.bind({Connection.From, 0}, Error);
		Connection.Socket.connect({boost::asio::ip::make_address("127.0.0.1"), Port}, Error);
		EXPECT_FALSE(Error) << Error.message();
		boost::asio::write(Connection.Socket, boost::asio::buffer(Opening.data(), Opening.size()), Error);
	}

	boost::asio::io_context Io;
	uint16_t Port;
	std::string Opening;
	// Sockets stay where they are made.
	std::deque<FConnection> Connections;
};

/**
 * Keeps Attack's connections open and trickling while Served runs: what Served asks of the
 * server must be done at once all the same, without a busy answer.
 */
void ExpectServedDuring(FRawConnections& Attack, const std::function<void()>& Served)
{
	// The attack takes all it can get before the others come.
	for (int Round = 0; Round < 20; ++Round)
	{
		Attack.ReopenDroppedAndSendByte('a');
		std::this_thread::sleep_for(20ms);
	}
	std::future<void> Done = std::async(std::launch::async, Served);
	while (Done.wait_for(20ms) != std::future_status::ready)
	{
		Attack.ReopenDroppedAndSendByte('a');
	}
	Done.get();
}

/** Recognition sessions that started and sent a little audio, and then stay. */
std::vector<FWebSocketClient> StartIdleRecognitionSessions(uint16_t Port, int Count)
{
	std::vector<FWebSocketClient> Sessions(Count);
	for (FWebSocketClient& Session : Sessions)
	{
		std::string Error;
		EXPECT_TRUE(Session.Connect(Port, "/paddlespeech/asr/streaming", Error)) << Error;
		Session.SendText(VocalithWire::MakeRecognitionStreamStart("idle.wav"));
		const std::optional<FWebSocketMessage> Ready = Session.Receive(10s);
		const std::optional<VocalithWire::FRecognitionStreamMessage> ReadyMessage = Ready ? VocalithWire::ReadRecognitionStreamMessage(Ready->Data, Error) : std::nullopt;
		EXPECT_TRUE(ReadyMessage && ReadyMessage->Signal == "server_ready") << Error;
		Session.SendBinary(std::vector<uint8_t>(320, 0));
	}
	return Sessions;
}

/** Reads a refused or ended session to its close: it must end with Code and say why. */
void ExpectClosedWithReason(FWebSocketClient& Session, int Code, std::string_view Why)
{
	std::string Said;
	while (const std::optional<FWebSocketMessage> Message = Session.Receive(10s))
	{
		Said += Message->Data;
	}
	EXPECT_TRUE(Session.WasClosedByServer());
	EXPECT_EQ(Session.GetCloseCode(), Code);
	EXPECT_NE(Said.find(Why), std::string::npos) << Said;
}

/** Audio, or an answer that says what went wrong: never a silent success or no answer. */
void ExpectAudioOrClearError(const FHttpReply& Reply)
{
	ASSERT_EQ(Reply.Status, 200u) << Reply.Error;
	std::string Problem;
	const std::optional<VocalithWire::FAnswerEnvelope> Envelope = VocalithWire::ReadAnswerEnvelope(Reply.Body, Problem);
	ASSERT_TRUE(Envelope) << Problem << " in: " << Reply.Body.substr(0, 200);
	if (!Envelope->bSuccess)
	{
		EXPECT_FALSE(Envelope->Description.empty()) << Reply.Body;
		return;
	}
	const std::optional<VocalithWire::FSynthesisAnswer> Answer = VocalithWire::ReadSynthesisAnswer(Reply.Body, Problem);
	ASSERT_TRUE(Answer) << Problem << " in: " << Reply.Body.substr(0, 200);
	EXPECT_GT(Answer->DurationSeconds, 0.0);
	EXPECT_FALSE(Answer->Wav.empty());
}

/** A /paddlespeech/tts/streaming session, started. */
FWebSocketClient StartSynthesisSession(uint16_t Port)
{
	FWebSocketClient Session;
	std::string Error;
	EXPECT_TRUE(Session.Connect(Port, "/paddlespeech/tts/streaming", Error)) << Error;
	Session.SendText(VocalithWire::MakeSynthesisStreamStart());
	return Session;
}

/**
 * Reads a synthesis session past the ready signal and the audio pieces of one text, to the message
 * that ends it (status 2, or -1 with a message); OnFirstPiece runs when the first piece comes.
 */
VocalithWire::FSynthesisStreamMessage ReceiveTextEnd(FWebSocketClient& Session, const std::function<void()>& OnFirstPiece = {})
{
	bool bFirstPiece = true;
	while (const std::optional<FWebSocketMessage> Received = Session.Receive(10s))
	{
		std::string Problem;
		const std::optional<VocalithWire::FSynthesisStreamMessage> Message = VocalithWire::ReadSynthesisStreamMessage(Received->Data, Problem);
		if (!Message)
		{
			ADD_FAILURE() << Problem;
			break;
		}
		if (Message->Status == 1 && bFirstPiece && OnFirstPiece)
		{
			OnFirstPiece();
		}
		bFirstPiece = bFirstPiece && Message->Status != 1;
		if (Message->Status != 0 && Message->Status != 1)
		{
			return *Message;
		}
	}
	ADD_FAILURE() << "the session ended before the text did";
	return {};
}

struct FHostileCase
{
	const char* Name;
	std::function<void(uint16_t Port)> Run;
};

FHostileCase SynthesisOf(const char* Name, std::string Text)
{
	return {Name, [Text = std::move(Text)](uint16_t Port)
		{
			ExpectAudioOrClearError(SendHttpRequest(Port, "POST", "/paddlespeech/tts", TextBody(Text), {}, 30s));
		}};
}

FSpeechServerOptions MakeHostileOptions()
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxSynthesisSeconds = 20.0;
	Options.MaxConnections = HostileConnectionSlots;
	Options.MaxConnectionsPerPeer = HostilePeerConnections;
	Options.MaxRefusals = 4;
	Options.HeadTimeout = HostileHeadTimeout;
	Options.RealtimeSessions = HostileRealtimeSessions;
	Options.MaxDecoders = 0;
	Options.StreamStallTimeout = 1s;
	return Options;
}

TEST(HostileClients, EachGetsAudioOrAClearErrorAndNobodyElseWaits)
{
	std::string EveryPrintableSymbol;
	for (char Character = 0x21; Character < 0x7F; ++Character)
	{
		EveryPrintableSymbol += Character;
	}
	std::string ControlCharacters;
	for (char Character = 1; Character < 0x20; ++Character)
	{
		ControlCharacters += std::string("word") + Character;
	}
	const FHostileCase Cases[] = {
		SynthesisOf("330 full stops", Repeat(".", 330)),
		SynthesisOf("1000 exclamation marks", Repeat("!", 1000)),
		SynthesisOf("1000 question marks", Repeat("?", 1000)),
		SynthesisOf("1000 commas", Repeat(",", 1000)),
		SynthesisOf("1000 semicolons", Repeat(";", 1000)),
		SynthesisOf("mixed marks", Repeat("!?;:,", 100)),
		SynthesisOf("marks between words", "Hello " + Repeat("!", 450) + " world"),
		SynthesisOf("spaced full stops", Repeat(". ", 1000)),
		SynthesisOf("fractions", Repeat("1/2", 1300)),
		SynthesisOf("100 000 characters", Repeat("a", 100000)),
		SynthesisOf("every printable symbol", EveryPrintableSymbol),
		SynthesisOf("control characters", ControlCharacters),
		SynthesisOf("mixed scripts", "Hello \xE4\xBD\xA0\xE5\xA5\xBD \xD0\x9C\xD0\xB8\xD1\x80 \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1 \xCE\xB1\xCE\xB2 world"),
		{"400 full stops streamed", [](uint16_t Port)
			{
				const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/tts/streaming", TextBody(Repeat(".", 400)), {}, 30s);
				EXPECT_EQ(Reply.Status, 200u) << Reply.Error;
				EXPECT_TRUE(Reply.bComplete);
			}},
		{"eight idle sessions and a recognition request", [](uint16_t Port)
			{
				std::vector<FWebSocketClient> Idle = StartIdleRecognitionSessions(Port, HostileRealtimeSessions);
				const auto Started = std::chrono::steady_clock::now();
				const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/asr", MakeRecognitionBody(MakeSine(440.0, 1.0), 16000), {}, 10s);
				EXPECT_NE(Reply.Body.find("\"success\":true"), std::string::npos) << Reply.Body.substr(0, 200);
				EXPECT_LT(std::chrono::steady_clock::now() - Started, 3s);
				// A session that keeps sending too little audio is ended, and says why.
				for (FWebSocketClient& Session : Idle)
				{
					ExpectClosedWithReason(Session, 1008, "too little audio");
				}
			}},
		{"slow request heads", [](uint16_t Port)
			{
				FRawConnections Slow(Port, HostileConnectionSlots, {}, HostileConnectionSlots);
				const std::string_view Head = "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\nX-Slow: ";
				const auto Started = std::chrono::steady_clock::now();
				size_t Sent = 0;
				while (Slow.SendByteEach(Head[Sent++ % Head.size()]) && std::chrono::steady_clock::now() - Started < 10s)
				{
					std::this_thread::sleep_for(50ms);
				}
				EXPECT_LT(std::chrono::steady_clock::now() - Started, HostileHeadTimeout + 2s);
			}},
		{"connections beyond the slots", [](uint16_t Port)
			{
				// Requests whose bodies stop halfway hold the slots until the body's deadline, some seconds
		        // after the least rate of body bytes ran out.
				const std::string HalfRequest = "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, ' ');
				FRawConnections Holders(Port, HostileConnectionSlots, HalfRequest, HostileConnectionSlots);
				const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/text", VocalithWire::MakePunctuationRequest("hello"), {}, 10s);
				EXPECT_EQ(Reply.Status, 503u) << Reply.Error;
				EXPECT_EQ(Reply.GetHeader("Retry-After"), "1");
				EXPECT_NE(Reply.Body.find("busy"), std::string::npos) << Reply.Body;
				// A connection of the row before may still hold a slot while the holders come, and
		        // free it after: a session that is not refused at once takes that slot and holds it.
				std::vector<FWebSocketClient> Sessions(3);
				for (FWebSocketClient& Session : Sessions)
				{
					std::string Error;
					ASSERT_TRUE(Session.Connect(Port, "/paddlespeech/asr/streaming", Error)) << Error;
					EXPECT_FALSE(Session.Receive(2s).has_value());
					if (Session.WasClosedByServer())
					{
						EXPECT_EQ(Session.GetCloseCode(), 1013);
						return;
					}
				}
				ADD_FAILURE() << "no WebSocket beyond the slots was refused";
			}},
		{"slow bodies from one address", [](uint16_t Port)
			{
				FRawConnections Slow(Port, 2 * HostileConnectionSlots, "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
				ExpectServedDuring(Slow, [Port]
					{
						for (int Request = 0; Request < 5; ++Request)
						{
							const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/text", VocalithWire::MakePunctuationRequest("hello"), {}, 10s);
							EXPECT_EQ(Reply.Status, 200u) << Reply.Error << Reply.Body;
						}
					});
			}},
		{"unfinished upgrade heads from one address", [](uint16_t Port)
			{
				FRawConnections Heads(Port, 2 * HostileConnectionSlots, "GET /paddlespeech/tts/streaming HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nX-Slow: ");
				ExpectServedDuring(Heads, [Port]
					{
						for (int Session = 0; Session < 3; ++Session)
						{
							FWebSocketClient Client = StartSynthesisSession(Port);
							const std::optional<FWebSocketMessage> Ready = Client.Receive(10s);
							EXPECT_TRUE(Ready && Ready->Data.find("server ready") != std::string::npos);
						}
					});
			}},
		{"worker killed mid-synthesis", [](uint16_t Port)
			{
				bool bKilled = false;
				const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/tts/streaming", TextBody(Repeat("This sentence keeps a worker busy for a while. ", 12)), {}, 30s,
					[&bKilled](std::chrono::steady_clock::duration, std::string_view)
					{
						for (const pid_t Worker : bKilled ? std::vector<pid_t>() : FindSynthesisWorkers())
						{
							kill(Worker, SIGKILL);
						}
						bKilled = true;
						return true;
					});
				EXPECT_TRUE(bKilled);
				// The status line went out with the first piece: the body is cut short.
				EXPECT_FALSE(Reply.bComplete);
			}},
		{"worker killed mid-synthesis of a WebSocket session", [](uint16_t Port)
			{
				FWebSocketClient Session = StartSynthesisSession(Port);
				Session.SendText(TextBody(Repeat("This sentence keeps a worker busy for a while. ", 12)));
				const VocalithWire::FSynthesisStreamMessage Failed = ReceiveTextEnd(Session, []
					{
						for (const pid_t Worker : FindSynthesisWorkers())
						{
							kill(Worker, SIGKILL);
						}
					});
				EXPECT_EQ(Failed.Status, -1);
				EXPECT_NE(Failed.Message.find("tts infer failed"), std::string::npos) << Failed.Message;
				// The session goes on: its next text is spoken by a replaced worker.
				Session.SendText(TextBody("still there"));
				const VocalithWire::FSynthesisStreamMessage Spoken = ReceiveTextEnd(Session);
				EXPECT_EQ(Spoken.Status, 2) << Spoken.Message;
			}},
	};
	FSpeechServerUnderTest Server(MakeHostileOptions());
	for (const FHostileCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::future<void> Attack = std::async(std::launch::async, Case.Run, Server.GetPort());
		ExpectOthersServed(Server.GetPort(), "/paddlespeech/text");
		ASSERT_EQ(Attack.wait_for(40s), std::future_status::ready);
		Attack.get();
		ExpectOthersServed(Server.GetPort());
	}
	EXPECT_TRUE(Server.WaitForLogLine({"synthesis worker", "died while speaking", "requestId=", "replaced by"}));
}

TEST(PeerLimit, ConnectionsOfOneAddressBeyondItsLimitAreToldBusyAndOtherAddressesAreServed)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxConnectionsPerPeer = 2;
	FSpeechServerUnderTest Server(Options);
	const std::string Punctuation = VocalithWire::MakePunctuationRequest("hello");
	const std::string Request = "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(Punctuation.size()) + "\r\n\r\n" + Punctuation;
	const std::string Upgrade = "GET /paddlespeech/tts/streaming HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
	std::optional<FRawConnections> Holders;
	Holders.emplace(Server.GetPort(), 2, "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\n");
	FRawConnections Beyond(Server.GetPort(), 1, Request);
	const std::string Busy = Beyond.ReadAnswer(0);
	EXPECT_TRUE(Busy.starts_with("HTTP/1.1 503")) << Busy;
	EXPECT_NE(Busy.find("Retry-After: 1"), std::string::npos) << Busy;
	EXPECT_NE(Busy.find("server busy: 2 connections from one address at once"), std::string::npos) << Busy;
	EXPECT_TRUE(Server.WaitForLogLine({"POST /paddlespeech/text 503", "connections from 127.0.0.2 at their limit of 2"}));
	// The close frame comes after the handshake; the client goes without answering it.
	const std::string Refused = FRawConnections(Server.GetPort(), 1, Upgrade).ReadAnswer(0, "at once, try again later");
	EXPECT_TRUE(Refused.starts_with("HTTP/1.1 101")) << Refused;
	EXPECT_NE(Refused.find("server busy: 2 connections from one address at once"), std::string::npos) << Refused;
	EXPECT_TRUE(Server.WaitForLogLine({"WS /paddlespeech/tts/streaming", "refused: server busy: 2 connections from one address"}));
	EXPECT_EQ(SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/text", Punctuation, {}, 10s).Status, 200u);
	// Once its connections are gone, the address is served again.
	Holders.reset();
	std::string Served;
	for (int Attempt = 0; Attempt < 50 && !Served.starts_with("HTTP/1.1 200"); ++Attempt)
	{
		std::this_thread::sleep_for(50ms);
		Served = FRawConnections(Server.GetPort(), 1, Request + "GET /paddlespeech/tts/streaming/samplerate HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").ReadAnswer(0);
	}
	EXPECT_TRUE(Served.starts_with("HTTP/1.1 200")) << Served;
}

struct FSlowRequestCase
{
	const char* Name;
	/** Sent at once; then the rest of the request in pieces of PieceBytes, Gap apart. */
	std::string Opening;
	std::string Rest;
	size_t PieceBytes;
	std::chrono::milliseconds Gap;
	std::string_view ExpectedStart;
};

TEST(SlowRequests, AHeadOrBodySlowerThanItsDeadlineIsAnswered408AndClosedAndAFasterBodyIsServed)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.HeadTimeout = 300ms;
	Options.MinBodyBytesPerSecond = 1000;
	FSpeechServerUnderTest Server(Options);
	const std::string Body = VocalithWire::MakePunctuationRequest(Repeat("hello ", 300));
	const std::string Head = "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n";
	const FSlowRequestCase Cases[] = {
		{"a head a byte at a time", "POST /paddlespeech/text HTTP/1.1\r\nHost: x\r\n", "X-Slow: " + Repeat("a", 100), 1, 100ms, "HTTP/1.1 408"},
		{"a body a byte at a time", Head, Body, 1, 100ms, "HTTP/1.1 408"},
		{"a body in four pieces, well above the rate", Head, Body, Body.size() / 4 + 1, 150ms, "HTTP/1.1 200"},
	};
	for (const FSlowRequestCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FRawConnections Client(Server.GetPort(), 1, Case.Opening);
		for (size_t Sent = 0; Sent < Case.Rest.size(); Sent += Case.PieceBytes)
		{
			if (!Client.SendBytes(0, std::string_view(Case.Rest).substr(Sent, Case.PieceBytes)))
			{
				break;
			}
			std::this_thread::sleep_for(Case.Gap);
		}
		const std::string Answer = Client.ReadAnswer(0);
		EXPECT_TRUE(Answer.starts_with(Case.ExpectedStart)) << Answer.substr(0, 200);
	}
	EXPECT_TRUE(Server.WaitForLogLine({"408", "request head not finished within 300 ms"}));
	EXPECT_TRUE(Server.WaitForLogLine({"POST /paddlespeech/text 408", "body too slow", "1000 a second at least"}));
}

/**
 * A WebSocket client on a plain socket, which can send much faster than it reads (or never read)
 * and keep a small receive window, as a hostile client would.
 */
class FFloodingClient
{
public:
	FFloodingClient(uint16_t Port, std::string_view Path, int ReceiveBufferBytes = 0)
		: Socket(socket(AF_INET, SOCK_STREAM, 0))
	{
		if (ReceiveBufferBytes > 0)
		{
			setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferBytes, sizeof(ReceiveBufferBytes));
		}
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Port);
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		EXPECT_EQ(connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)), 0);
		const std::string Handshake = "GET " + std::string(Path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
		                                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
		EXPECT_EQ(write(Socket, Handshake.data(), Handshake.size()), static_cast<ssize_t>(Handshake.size()));
		// The answer to the handshake is read a byte at a time, so that no frame after it is taken.
		std::string Answer;
		char Byte = 0;
		while (!Answer.ends_with("\r\n\r\n") && Answer.size() < 4096 && read(Socket, &Byte, 1) == 1)
		{
			Answer += Byte;
		}
		EXPECT_TRUE(Answer.starts_with("HTTP/1.1 101")) << Answer;
		fcntl(Socket, F_SETFL, fcntl(Socket, F_GETFL) | O_NONBLOCK);
	}
	~FFloodingClient() { close(Socket); }

	/** One masked text frame of up to 64 KiB (the mask is zero, so the payload stays as it is). */
	static std::string MakeTextFrame(std::string_view Payload)
	{
		std::string Frame(1, static_cast<char>(0x81));
		if (Payload.size() < 126)
		{
			Frame += static_cast<char>(0x80 | Payload.size());
		}
		else
		{
			Frame += {static_cast<char>(0x80 | 126), static_cast<char>(Payload.size() >> 8), static_cast<char>(Payload.size() & 0xFF)};
		}
		return Frame + std::string(4, '\0') + std::string(Payload);
	}

	/** Sends all of Bytes. */
	void Send(std::string_view Bytes)
	{
		while (!Bytes.empty())
		{
			pollfd Poll{Socket, POLLOUT, 0};
			poll(&Poll, 1, 1000);
			const ssize_t Written = send(Socket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
			if (Written <= 0 && errno != EAGAIN)
			{
				ADD_FAILURE() << "the server closed the connection";
				return;
			}
			Bytes.remove_prefix(Written > 0 ? static_cast<size_t>(Written) : 0);
		}
	}

	/**
	 * Sends Frame again and again, reading and dropping what comes when bRead, until MaxBytes are
	 * out or the server has taken nothing for a second. Returns the bytes sent.
	 */
	size_t Flood(const std::string& Frame, size_t MaxBytes, bool bRead)
	{
		std::string Chunk;
		while (Chunk.size() < 64 * 1024)
		{
			Chunk += Frame;
		}
		size_t Sent = 0;
		size_t Offset = 0;
		auto LastProgress = std::chrono::steady_clock::now();
		while (Sent < MaxBytes && std::chrono::steady_clock::now() - LastProgress < 1s)
		{
			pollfd Poll{Socket, static_cast<short>(POLLOUT | (bRead ? POLLIN : 0)), 0};
			poll(&Poll, 1, 100);
			char Dropped[64 * 1024];
			if (bRead && (Poll.revents & POLLIN) != 0 && read(Socket, Dropped, sizeof(Dropped)) <= 0)
			{
				break;
			}
			if ((Poll.revents & POLLOUT) == 0)
			{
				continue;
			}
			const ssize_t Written = send(Socket, Chunk.data() + Offset, Chunk.size() - Offset, MSG_NOSIGNAL);
			if (Written <= 0)
			{
				if (errno == EAGAIN)
				{
					continue;
				}
				break;
			}
			Sent += static_cast<size_t>(Written);
			Offset = (Offset + static_cast<size_t>(Written)) % Chunk.size();
			LastProgress = std::chrono::steady_clock::now();
		}
		return Sent;
	}

private:
	int Socket = -1;
};

TEST(SessionQueues, AClientThatSendsFasterThanItReadsMakesTheServerQueueLittle)
{
	if (!VocalithTest::bPeakMemoryIsMeaningful)
	{
		GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
	}
	struct FCase
	{
		const char* Name;
		std::string Frame;
		bool bRead;
		/** Sent once started, before the flood. */
		std::string Before;
	};
	const FCase Cases[] = {
		// Each frame of one byte is answered "no valid json data", and nothing is read.
		{"junk, never read", FFloodingClient::MakeTextFrame("x"), false, ""},
		// Each is refused after the long text before it; the client reads everything.
		{"refused texts behind a long one", FFloodingClient::MakeTextFrame(R"({"text":1})"), true, TextBody(Repeat("Please tell me the way to the nearest train station. ", 70))},
	};
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxSynthesisSeconds = 300.0;
	FSpeechServerUnderTest Server(Options);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const VocalithTest::FPeakMemory Memory;
		{
			FFloodingClient Client(Server.GetPort(), "/paddlespeech/tts/streaming", 4096);
			Client.Send(FFloodingClient::MakeTextFrame(VocalithWire::MakeSynthesisStreamStart()));
			if (!Case.Before.empty())
			{
				Client.Send(FFloodingClient::MakeTextFrame(Case.Before));
			}
			Client.Flood(Case.Frame, 20 * 1024 * 1024, Case.bRead);
		}
		EXPECT_LT(Memory.GetGrowthBytes(), 24l * 1024 * 1024);
		ExpectOthersServed(Server.GetPort());
	}
}

TEST(SessionLimits, SessionsThatSendOnlyJunkEndAndOnePeerCannotTakeEveryPlace)
{
	constexpr int PerPeer = 2;
	FSpeechServerOptions Options = MakeTestOptions();
	Options.StartTimeout = 300ms;
	Options.IdleTimeout = 600ms;
	Options.MaxSessionsPerPeer = PerPeer;
	FSpeechServerUnderTest Server(Options);
	// Sends junk every 100 ms, reading each answer, until the server closes (at most 5 s).
	const auto SendJunkUntilClosed = [](FWebSocketClient& Session)
	{
		for (int Round = 0; Round < 50; ++Round)
		{
			Session.SendText("x");
			std::optional<FWebSocketMessage> Answer;
			do
			{
				Answer = Session.Receive(10s);
			} while (Answer && Answer->Data.find("no valid json data") == std::string::npos);
			if (!Answer)
			{
				return;
			}
			std::this_thread::sleep_for(100ms);
		}
	};
	struct FCase
	{
		const char* Name;
		std::string_view Path;
		bool bStart;
		int ExpectedCode;
		std::string_view ExpectedReason;
	};
	const FCase Cases[] = {
		{"no start, recognition", "/paddlespeech/asr/streaming", false, 1008, "no \"start\" within 0.3 s"},
		{"no start, synthesis", "/paddlespeech/tts/streaming", false, 1008, "no \"start\" within 0.3 s"},
		{"junk after start, recognition", "/paddlespeech/asr/streaming", true, 1001, "idle timeout"},
		{"junk after start, synthesis", "/paddlespeech/tts/streaming", true, 1001, "idle timeout"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FWebSocketClient Session;
		std::string Error;
		ASSERT_TRUE(Session.Connect(Server.GetPort(), Case.Path, Error)) << Error;
		if (Case.bStart)
		{
			Session.SendText(Case.Path.find("asr") != std::string_view::npos ? VocalithWire::MakeRecognitionStreamStart("junk.wav") : VocalithWire::MakeSynthesisStreamStart());
		}
		SendJunkUntilClosed(Session);
		EXPECT_TRUE(Session.WasClosedByServer());
		EXPECT_EQ(Session.GetCloseCode(), Case.ExpectedCode);
		EXPECT_EQ(Session.GetCloseReason(), Case.ExpectedReason);
	}
	// One address holds at most PerPeer sessions; the next is told so, and may come once one has gone.
	// The held sessions must outlive the checks however slow the build: this server keeps the usual timeouts.
	FSpeechServerOptions LimitedOptions = MakeTestOptions();
	LimitedOptions.MaxSessionsPerPeer = PerPeer;
	FSpeechServerUnderTest Limited(LimitedOptions);
	std::vector<FWebSocketClient> Held(PerPeer);
	for (FWebSocketClient& Session : Held)
	{
		std::string Error;
		ASSERT_TRUE(Session.Connect(Limited.GetPort(), "/paddlespeech/tts/streaming", Error)) << Error;
		Session.SendText(VocalithWire::MakeSynthesisStreamStart());
	}
	for (const std::string_view Path : {"/paddlespeech/tts/streaming", "/paddlespeech/asr/streaming"})
	{
		SCOPED_TRACE(std::string(Path));
		FWebSocketClient Refused;
		std::string Error;
		ASSERT_TRUE(Refused.Connect(Limited.GetPort(), Path, Error)) << Error;
		while (Refused.Receive(10s))
		{
		}
		EXPECT_TRUE(Refused.WasClosedByServer());
		EXPECT_EQ(Refused.GetCloseCode(), 1013);
		EXPECT_EQ(Refused.GetCloseReason(), "server busy: 2 sessions from one address at once, try again later");
		EXPECT_TRUE(Limited.WaitForLogLine({"WS " + std::string(Path), "refused: server busy: 2 sessions from one address"}));
	}
	Held.front().Close();
	FWebSocketClient Next;
	std::string Error;
	const auto Until = std::chrono::steady_clock::now() + 5s;
	while (!Next.Connect(Limited.GetPort(), "/paddlespeech/tts/streaming", Error) && std::chrono::steady_clock::now() < Until)
	{
		Next = FWebSocketClient();
		std::this_thread::sleep_for(20ms);
	}
	EXPECT_TRUE(Error.empty()) << Error;
}

TEST(SessionLimits, ASessionWaitingForADecoderIsNotIdle)
{
	FSpeechServerOptions Options = MakeTestOptions();
	// One decoder for streams, beside the two kept for requests.
	Options.MaxDecoders = 3;
	Options.IdleTimeout = 300ms;
	FSpeechServerUnderTest Server(Options);
	FWebSocketClient Holder;
	FWebSocketClient Waiting;
	std::string Error;
	ASSERT_TRUE(Holder.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	Holder.SendText(VocalithWire::MakeRecognitionStreamStart("holder.wav"));
	ASSERT_TRUE(Holder.Receive(10s));
	ASSERT_TRUE(Waiting.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	Waiting.SendText(VocalithWire::MakeRecognitionStreamStart("waiting.wav"));
	// Read meanwhile on a thread of its own, as a client would (and so the server's pings are answered).
	std::future<std::optional<FWebSocketMessage>> Ready = std::async(std::launch::async, [&Waiting]
		{
			return Waiting.Receive(20s);
		});
	// The holder keeps its decoder for three idle timeouts, sending a little audio all along.
	for (int Round = 0; Round < 9; ++Round)
	{
		Holder.SendBinary(std::vector<uint8_t>(320, 0));
		ASSERT_TRUE(Holder.Receive(10s));
		std::this_thread::sleep_for(100ms);
	}
	Holder.SendText(VocalithWire::MakeRecognitionStreamEnd("holder.wav"));
	while (Holder.Receive(10s))
	{
	}
	const std::optional<FWebSocketMessage> Answer = Ready.get();
	ASSERT_TRUE(Answer) << "closed with " << Waiting.GetCloseCode() << " " << Waiting.GetCloseReason();
	EXPECT_NE(Answer->Data.find("server_ready"), std::string::npos) << Answer->Data;
}

/** A whole real-time session on a connected client: the final text (or what went wrong), the server's close left unread. */
std::string StreamUntilFinished(FWebSocketClient& Session, const std::vector<std::vector<uint8_t>>& Frames)
{
	Session.SendText(VocalithWire::MakeRecognitionStreamStart("load.wav"));
	for (const std::vector<uint8_t>& Frame : Frames)
	{
		Session.SendBinary(Frame);
	}
	Session.SendText(VocalithWire::MakeRecognitionStreamEnd("load.wav"));
	std::string Last;
	std::string Problem;
	while (const std::optional<FWebSocketMessage> Message = Session.Receive(30s))
	{
		const std::optional<VocalithWire::FRecognitionStreamMessage> Read = VocalithWire::ReadRecognitionStreamMessage(Message->Data, Problem);
		if (!Read)
		{
			return Problem;
		}
		if (Read->Signal == "finished")
		{
			return Last;
		}
		Last = Read->Result.value_or(Message->Data);
	}
	return "no finished signal after: " + Last;
}

TEST(RealtimeCapacity, SessionsBeyondItAreRefusedAndThoseWithinGetAllTheirAudioAndText)
{
	constexpr int Capacity = 3;
	constexpr int Refused = 2;
	FSpeechServerOptions Options = MakeTestOptions();
	Options.RealtimeSessions = Capacity;
	Options.MaxDecoders = 0;
	FSpeechServerUnderTest Server(Options);
	const std::vector<std::vector<uint8_t>> Frames = MakeFrames(SynthesizeSpeech("thank you very much"));
	std::vector<FWebSocketClient> Sessions(Capacity + Refused);
	for (FWebSocketClient& Session : Sessions)
	{
		std::string Error;
		ASSERT_TRUE(Session.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	}
	std::vector<std::future<std::string>> Finals;
	for (int Index = 0; Index < Capacity; ++Index)
	{
		Finals.push_back(std::async(std::launch::async, [&Frames, &Session = Sessions[Index]]
			{
				return StreamUntilFinished(Session, Frames);
			}));
	}
	for (int Index = Capacity; Index < Capacity + Refused; ++Index)
	{
		ExpectClosedWithReason(Sessions[Index], 1013, "server busy: 3 real-time sessions at once");
	}
	for (std::future<std::string>& Final : Finals)
	{
		EXPECT_NE(Final.get().find("thank you very much"), std::string::npos);
	}
}

TEST(RealtimeCapacity, ASessionGivesItsPlaceAndDecoderUpWithItsFinalTextNotWhenItsCloseEnds)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.RealtimeSessions = 1;
	Options.MaxDecoders = 0;
	// Far beyond the client's own deadlines: a close left unanswered would hold the place all along.
	Options.TransferTimeout = 120s;
	FSpeechServerUnderTest Server(Options);
	const std::vector<std::vector<uint8_t>> Frames = MakeFrames(SynthesizeSpeech("thank you very much"));
	FWebSocketClient First;
	FWebSocketClient Second;
	std::string Error;
	ASSERT_TRUE(First.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	// The first client reads its final text and leaves the server's close unanswered.
	const std::string FirstText = StreamUntilFinished(First, Frames);
	EXPECT_NE(FirstText.find("thank you very much"), std::string::npos) << FirstText;
	ASSERT_TRUE(Second.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	const std::string SecondText = StreamUntilFinished(Second, Frames);
	EXPECT_NE(SecondText.find("thank you very much"), std::string::npos) << SecondText;
}

TEST(RealtimeCapacity, AStreamsAudioIsTakenNoFasterThanAFewTimesRealTime)
{
	// What the server allows: a first burst, then three times real time.
	constexpr double BurstSeconds = 2.0;
	constexpr double Pace = 3.0;
	const std::vector<std::vector<uint8_t>> Frames = MakeFrames(std::vector<int16_t>(11 * 16000, 0));
	const double FrameSeconds = 1360.0 / 16000;
	FWebSocketClient Session;
	std::string Error;
	ASSERT_TRUE(Session.Connect(FSpeechServerUnderTest::GetShared().GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	// The clock starts before the server's does, so that it can only find the server slower than it is.
	const auto Started = std::chrono::steady_clock::now();
	Session.SendText(VocalithWire::MakeRecognitionStreamStart("pace.wav"));
	ASSERT_TRUE(Session.Receive(30s));
	for (const std::vector<uint8_t>& Frame : Frames)
	{
		Session.SendBinary(Frame);
	}
	// Every frame is answered once it has been taken.
	for (size_t Answered = 1; Answered <= Frames.size(); ++Answered)
	{
		ASSERT_TRUE(Session.Receive(30s)) << Answered;
		const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
		ASSERT_LE(static_cast<double>(Answered - 1) * FrameSeconds, BurstSeconds + Pace * Elapsed) << Answered << " frames answered after " << Elapsed << " s";
	}
}

TEST(RecognitionQueue, ARequestThatFindsNoDecoderInTimeIsAnsweredBusyAndTheNextIsServed)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxDecoders = 1;
	Options.RecognitionWaitTimeout = 300ms;
	FSpeechServerUnderTest Server(Options);
	const std::string Body = MakeRecognitionBody(SynthesizeSpeech("thank you"), 16000);
	// The session holds the only decoder.
	FWebSocketClient Session;
	std::string Error;
	ASSERT_TRUE(Session.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	Session.SendText(VocalithWire::MakeRecognitionStreamStart("queue.wav"));
	const std::optional<FWebSocketMessage> Ready = Session.Receive(30s);
	ASSERT_TRUE(Ready && Ready->Data.find("server_ready") != std::string::npos);
	const FHttpReply Busy = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", Body, {}, 30s);
	EXPECT_EQ(Busy.Status, 200u);
	const std::optional<VocalithWire::FAnswerEnvelope> Envelope = VocalithWire::ReadAnswerEnvelope(Busy.Body, Error);
	ASSERT_TRUE(Envelope) << Error;
	EXPECT_FALSE(Envelope->bSuccess);
	EXPECT_EQ(Envelope->Code, 500);
	EXPECT_NE(Envelope->Description.find("server busy: no recognition engine came free within 0.3 s"), std::string::npos) << Busy.Body;
	EXPECT_TRUE(Server.WaitForLogLine({"POST /paddlespeech/asr 200 code=500", "requestId=" + Envelope->RequestId, "server busy"}));
	Session.SendText(VocalithWire::MakeRecognitionStreamEnd("queue.wav"));
	while (Session.Receive(30s))
	{
	}
	const FHttpReply Served = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", Body, {}, 30s);
	const std::optional<VocalithWire::FRecognitionAnswer> Answer = VocalithWire::ReadRecognitionAnswer(Served.Body, Error);
	ASSERT_TRUE(Answer) << Error;
	EXPECT_NE(Answer->Transcription.find("thank you"), std::string::npos) << Served.Body;
}

TEST(WarmDecoders, MoreThanStreamsMayHoldAreMadeAsFarAsTheyMayAndRecognitionIsServed)
{
	FSpeechServerOptions Options = MakeTestOptions();
	// Streams may hold two of the four decoders; a start-up that waited for eight would never end.
	Options.MaxDecoders = 4;
	Options.WarmDecoders = 8;
	FSpeechServerUnderTest Server(Options);
	std::string Error;
	const FHttpReply Served = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", MakeRecognitionBody(SynthesizeSpeech("thank you"), 16000), {}, 30s);
	const std::optional<VocalithWire::FRecognitionAnswer> Answer = VocalithWire::ReadRecognitionAnswer(Served.Body, Error);
	ASSERT_TRUE(Answer) << Error;
	EXPECT_NE(Answer->Transcription.find("thank you"), std::string::npos) << Served.Body;
}

TEST(SynthesisWorkers, ARunawaySynthesisEndsAtItsDeadlineAndTheNextOneIsServed)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.SynthesisTimeout = 50ms;
	FSpeechServerUnderTest Server(Options);
	const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody(Repeat("This sentence takes the synthesizer a while. ", 60)), {}, 30s);
	EXPECT_NE(Reply.Body.find("\"success\":false"), std::string::npos) << Reply.Body.substr(0, 200);
	EXPECT_NE(Reply.Body.find("took too long"), std::string::npos) << Reply.Body.substr(0, 200);
	EXPECT_TRUE(Server.WaitForLogLine({"ran past the synthesis deadline", "requestId=", "replaced by"}));
	ExpectAudioOrClearError(SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody("ok"), {}, 30s));
}

TEST(SynthesisBound, SpeechPastTheBoundIsRefusedOnEveryRouteAndTheWorkerGoesOn)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxSynthesisSeconds = 2.0;
	FSpeechServerUnderTest Server(Options);
	// Numbers are read at length, so an estimate from the characters alone lets these through.
	const std::string Body = TextBody("1234567890 9876543210");
	const FHttpReply Whole = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", Body, {}, 30s);
	EXPECT_NE(Whole.Body.find("\"success\":false"), std::string::npos) << Whole.Body.substr(0, 200);
	EXPECT_NE(Whole.Body.find("its speech would be longer than 2 seconds"), std::string::npos) << Whole.Body.substr(0, 200);
	// A streamed body's status went out with its first piece; the body is cut short and the log says why.
	const FHttpReply Streamed = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts/streaming", Body, {}, 30s);
	EXPECT_EQ(Streamed.Status, 200u) << Streamed.Error;
	EXPECT_FALSE(Streamed.bComplete);
	EXPECT_TRUE(Server.WaitForLogLine({"POST /paddlespeech/tts/streaming", "audio limit reached", "requestId="}));
	FWebSocketClient Session = StartSynthesisSession(Server.GetPort());
	Session.SendText(Body);
	const VocalithWire::FSynthesisStreamMessage Refused = ReceiveTextEnd(Session);
	EXPECT_EQ(Refused.Status, -1);
	EXPECT_NE(Refused.Message.find("longer than 2 seconds"), std::string::npos) << Refused.Message;
	const FHttpReply Next = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody("Hello there."), {}, 30s);
	EXPECT_NE(Next.Body.find("\"success\":true"), std::string::npos) << Next.Body.substr(0, 200);
}

TEST(SynthesisBound, TextsSureToPassTheBoundAreRefusedBeforeAWorkerSpeaksThem)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxSynthesisSeconds = 10.0;
	FSpeechServerUnderTest Server(Options);
	const std::string Text = Repeat("Please tell me the way to the nearest train station. ", 17);
	const std::string_view Refusal = "invalid text, its speech would be longer than 10 seconds.";
	for (const std::string_view Path : {"/paddlespeech/tts", "/paddlespeech/tts/streaming"})
	{
		SCOPED_TRACE(std::string(Path));
		// A slow speed stretches the speech of the same text further still.
		for (const double Speed : {1.0, 0.25})
		{
			const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", Path, VocalithWire::MakeSynthesisRequest({.Text = Text, .Speed = Speed}), {}, 30s);
			std::string Problem;
			const std::optional<VocalithWire::FAnswerEnvelope> Envelope = VocalithWire::ReadAnswerEnvelope(Reply.Body, Problem);
			ASSERT_TRUE(Envelope) << Problem << " in: " << Reply.Body.substr(0, 200);
			EXPECT_EQ(Envelope->Code, 400);
			EXPECT_EQ(Envelope->Description, Refusal);
		}
	}
	FWebSocketClient Session = StartSynthesisSession(Server.GetPort());
	Session.SendText(TextBody(Text));
	const VocalithWire::FSynthesisStreamMessage Refused = ReceiveTextEnd(Session);
	EXPECT_EQ(Refused.Status, -1);
	EXPECT_EQ(Refused.Message, Refusal);
	// None of them reached a worker to be cut off there.
	EXPECT_FALSE(Server.WaitForLogLine({"audio limit reached"}, 0ms));
}

TEST(SynthesisWorkers, ALongTextsMemoryGoesBackAfterIt)
{
	if (!VocalithTest::bPeakMemoryIsMeaningful)
	{
		GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
	}
	FSpeechServerOptions Options = MakeTestOptions();
	Options.SynthesisWorkers = 1;
	FSpeechServerUnderTest Server(Options);
	ExpectAudioOrClearError(SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody("Please tell me the way to the nearest train station."), {}, 30s));
	const std::vector<pid_t> Workers = FindSynthesisWorkers();
	ASSERT_EQ(Workers.size(), 1u);
	const std::string Folder = "/proc/" + std::to_string(Workers[0]);
	const int64_t AfterShortKiB = ReadResidentKiB(Folder);
	// One sentence of forty words leaves some 13 MB free in the worker.
	const FHttpReply Long = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody(Repeat("alpha bravo charlie delta echo foxtrot golf hotel india juliet ", 4)), {}, 30s);
	EXPECT_NE(Long.Body.find("\"success\":true"), std::string::npos) << Long.Body.substr(0, 200);
	EXPECT_LT(ReadResidentKiB(Folder), AfterShortKiB + 4096);
}

TEST(SynthesisWorkers, OutliveTheThreadThatStartedTheServer)
{
	std::unique_ptr<FSpeechServerUnderTest> Server;
	std::thread([&Server]
		{
			Server = std::make_unique<FSpeechServerUnderTest>(MakeTestOptions());
		})
		.join();
	const FHttpReply Reply = SendHttpRequest(Server->GetPort(), "POST", "/paddlespeech/tts", TextBody("Hello there."), {}, 30s);
	EXPECT_NE(Reply.Body.find("\"success\":true"), std::string::npos) << Reply.Body.substr(0, 200);
	// Every worker spoke as it was: none had to be replaced.
	EXPECT_FALSE(Server->WaitForLogLine({"synthesis worker"}, 0ms));
}

TEST(SynthesisWorkers, ARequestRightAfterIdleWorkersAreKilledIsSpoken)
{
	FSpeechServerUnderTest Server(MakeTestOptions());
	for (int Round = 0; Round < 5; ++Round)
	{
		SCOPED_TRACE(Round);
		// Sent at once, while the killed workers may still look alive.
		for (const pid_t Worker : FindSynthesisWorkers())
		{
			kill(Worker, SIGKILL);
		}
		const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", TextBody("Hello there."), {}, 30s);
		EXPECT_NE(Reply.Body.find("\"success\":true"), std::string::npos) << Reply.Body.substr(0, 200);
	}
}
} // namespace
} // namespace VocalithServer::Testing
