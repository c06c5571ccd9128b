#include "GameThread.h"
#include "HostText.h"
#include "IWebSocket.h"
#include "Modules/ModuleManager.h"
#include "TestServer.h"
#include "WebSocketsModule.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace VocalithTest;

namespace
{
/** Every event of one socket, in the order the game thread saw them. */
struct FEventLog
{
	std::vector<std::string> Events;
	bool bAllOnGameThread = true;

	void Add(std::string Event)
	{
		bAllOnGameThread = bAllOnGameThread && FHostLoop::Get().IsGameThread();
		Events.push_back(std::move(Event));
	}

	bool Has(const std::string& Event) const
	{
		return std::find(Events.begin(), Events.end(), Event) != Events.end();
	}

	void Bind(IWebSocket& Socket)
	{
		Socket.OnConnected().AddLambda([this]()
			{
				Add("connected");
			});
		Socket.OnConnectionError().AddLambda([this](const FString& Error)
			{
				Add("error:" + ToUtf8(Error));
			});
		Socket.OnClosed().AddLambda([this](int32 Code, const FString& Reason, bool bWasClean)
			{
				Add("closed:" + std::to_string(Code) + ":" + ToUtf8(Reason) + (bWasClean ? ":clean" : ":unclean"));
			});
		Socket.OnRawMessage().AddLambda([this](const void* Data, SIZE_T Size, SIZE_T BytesRemaining)
			{
				Add("raw:" + std::string(static_cast<const char*>(Data), Size) + ":" + std::to_string(BytesRemaining));
			});
		Socket.OnMessage().AddLambda([this](const FString& Message)
			{
				Add("text:" + ToUtf8(Message));
			});
		Socket.OnBinaryMessage().AddLambda([this](const void* Data, SIZE_T Size, bool bIsLastFragment)
			{
				Add("binary:" + std::string(static_cast<const char*>(Data), Size) + (bIsLastFragment ? ":last" : ":more"));
			});
		Socket.OnMessageSent().AddLambda([this](const FString& Message)
			{
				Add("sent:" + ToUtf8(Message));
			});
	}
};

/** A port on 127.0.0.1 that nothing listens on. */
uint16_t GetClosedPort()
{
	boost::asio::io_context Context;
	boost::asio::ip::tcp::acceptor Acceptor(Context, {boost::asio::ip::make_address("127.0.0.1"), 0});
	return Acceptor.local_endpoint().port();
}

class WebSocketTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FModuleManager::LoadModuleChecked<FWebSocketsModule>(TEXT("WebSockets"));
		ASSERT_TRUE(Server.Start());
	}

	TSharedRef<IWebSocket> Connect(const std::string& Path, FEventLog& Log)
	{
		TSharedRef<IWebSocket> Socket = FWebSocketsModule::Get().CreateWebSocket(FromUtf8(Server.GetWebSocketUrl(Path)));
		Log.Bind(*Socket);
		Socket->Connect();
		EXPECT_TRUE(PumpUntil([&]()
			{
				return !Log.Events.empty();
			}));
		return Socket;
	}

	FTestServer Server;
};
} // namespace

// As in the engine, Get never loads the module: a caller that did not load it first fails a check.
TEST(WebSocketsModule, GetNeedsTheModuleLoadedFirst)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(FWebSocketsModule::Get(), "LoadedModule != nullptr");
	FWebSocketsModule& Loaded = FModuleManager::LoadModuleChecked<FWebSocketsModule>(TEXT("WebSockets"));
	EXPECT_EQ(&FWebSocketsModule::Get(), &Loaded);
}

TEST_F(WebSocketTest, EventsArriveOnTheGameThreadInOrder)
{
	Server.OnWebSocket("/s", WebSocketScript::Replies({
								 {WebSocketScript::Text("{\"status\":\"ok\",\"signal\":\"server_ready\"}")},
								 {WebSocketScript::Binary(std::string("\x00\x01\xff", 3))},
								 {WebSocketScript::Text("héllo"), WebSocketScript::Close(4000, "done")},
							 }));
	FEventLog Log;
	TSharedRef<IWebSocket> Socket = FWebSocketsModule::Get().CreateWebSocket(FromUtf8(Server.GetWebSocketUrl("/s")));
	Log.Bind(*Socket);
	Socket->Connect();
	EXPECT_FALSE(Socket->IsConnected());
	ASSERT_TRUE(PumpUntil([&]()
		{
			return Log.Has("connected");
		}));
	EXPECT_TRUE(Socket->IsConnected());

	// OnMessageSent comes from Send itself; messages that went out raise nothing later.
	Socket->Send(TEXT("{\"signal\":\"start\"}"));
	EXPECT_EQ(Log.Events.back(), "sent:{\"signal\":\"start\"}");
	const std::string Audio(2720, '\x7f');
	Socket->Send(Audio.data(), Audio.size(), true);
	Socket->Send("é", 2, false);
	EXPECT_EQ(Log.Events, (std::vector<std::string>{"connected", "sent:{\"signal\":\"start\"}", "sent:é"}));
	ASSERT_TRUE(PumpUntil([&]()
		{
			return Log.Has("closed:4000:done:clean");
		}));

	// Each kind of event keeps the order of the messages; a text message's text comes before its bytes.
	std::vector<std::string> Texts;
	std::vector<std::string> Bytes;
	for (const std::string& Event : Log.Events)
	{
		if (Event.rfind("text:", 0) == 0)
		{
			Texts.push_back(Event);
		}
		else if (Event.rfind("raw:", 0) == 0 || Event.rfind("binary:", 0) == 0)
		{
			Bytes.push_back(Event);
		}
	}
	EXPECT_EQ(Texts, (std::vector<std::string>{"text:{\"status\":\"ok\",\"signal\":\"server_ready\"}", "text:héllo"}));
	const std::vector<std::string> ExpectedBytes = {
		"raw:{\"status\":\"ok\",\"signal\":\"server_ready\"}:0",
		"raw:" + std::string("\x00\x01\xff", 3) + ":0",
		"binary:" + std::string("\x00\x01\xff", 3) + ":last",
		"raw:héllo:0",
	};
	EXPECT_EQ(Bytes, ExpectedBytes);
	auto IndexOf = [&](const std::string& Event)
	{
		return std::find(Log.Events.begin(), Log.Events.end(), Event) - Log.Events.begin();
	};
	EXPECT_LT(IndexOf(Texts[0]), IndexOf(ExpectedBytes[0]));
	EXPECT_LT(IndexOf(Texts[1]), IndexOf(ExpectedBytes[3]));
	EXPECT_EQ(Log.Events.back(), "closed:4000:done:clean");
	EXPECT_TRUE(Log.bAllOnGameThread);
	EXPECT_FALSE(Socket->IsConnected());

	const std::vector<FRecordedFrame> Frames = Server.GetFrames();
	ASSERT_GE(Frames.size(), 3u);
	EXPECT_TRUE(Frames[0].IsText());
	EXPECT_EQ(Frames[0].Bytes, "{\"signal\":\"start\"}");
	EXPECT_TRUE(Frames[1].IsBinary());
	EXPECT_EQ(Frames[1].Bytes, Audio);
	EXPECT_TRUE(Frames[2].IsText());
	EXPECT_EQ(Frames[2].Bytes, "é");
}

TEST_F(WebSocketTest, TextEventsOfATickComeBeforeItsByteEvents)
{
	Server.OnWebSocket("/burst", WebSocketScript::Replies({{WebSocketScript::Text("a"), WebSocketScript::Binary("b"), WebSocketScript::Text("c"), WebSocketScript::Close(1000)}}));
	FEventLog Log;
	TSharedRef<IWebSocket> Socket = Connect("/burst", Log);
	Socket->Send(TEXT("go"));
	// The server records the client's answer to its close, so every message has reached the client.
	ASSERT_TRUE(Server.WaitForFrames(2, std::chrono::seconds(5)));
	FHostLoop::Get().Tick();
	const std::vector<std::string> Expected = {"connected", "sent:go", "text:a", "text:c", "raw:a:0", "raw:b:0", "binary:b:last", "raw:c:0"};
	ASSERT_GE(Log.Events.size(), Expected.size());
	EXPECT_EQ(std::vector<std::string>(Log.Events.begin(), Log.Events.begin() + std::ptrdiff_t(Expected.size())), Expected);
	// The socket raises its close after this test's listener would be gone.
	EXPECT_TRUE(PumpUntil([&]()
		{
			return Log.Has("closed:1000::clean");
		}));
}

// BytesRemaining counts what is left of the piece's frame, not of the message: a message sent in
// several frames shows a 0 at the end of each, and only OnMessage (or the binary event's last
// flag) tells where the message ends.
TEST_F(WebSocketTest, LongMessagesArriveInPiecesOfTheReceiveBufferFrameByFrame)
{
	struct FCase
	{
		const char* Name;
		size_t Size;
		bool bBinary;
		std::vector<std::pair<size_t, size_t>> Pieces;
		/** Sizes of the frames the server sends; none: one frame. */
		std::vector<size_t> Frames;
	};
	const std::vector<FCase> Cases = {
		{"200 KB of text", 200000, false, {{65536, 134464}, {65536, 68928}, {65536, 3392}, {3392, 0}}, {}},
		{"exactly the buffer", 65536, false, {{65536, 0}}, {}},
		{"one byte more", 65537, false, {{65536, 1}, {1, 0}}, {}},
		{"binary", 70000, true, {{65536, 4464}, {4464, 0}}, {}},
		{"short", 10, false, {{10, 0}}, {}},
		{"text in three frames", 12, false, {{4, 0}, {5, 0}, {3, 0}}, {4, 5, 3}},
		{"long text in three frames", 70010, false, {{65536, 4464}, {4464, 0}, {5, 0}, {5, 0}}, {70000, 5, 5}},
		{"text with one byte left in the last frame", 65541, false, {{4, 0}, {65536, 1}, {1, 0}}, {4, 65537}},
		{"binary in two frames", 7, true, {{3, 0}, {4, 0}}, {3, 4}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::string Message(Case.Size, 'x');
		for (size_t Index = 0; Index < Message.size(); Index += 1000)
		{
			Message[Index] = char('a' + Index / 1000 % 26);
		}
		const FWebSocketStep Send = !Case.Frames.empty() ? WebSocketScript::InFrames(Message, Case.Frames, Case.bBinary) : Case.bBinary ? WebSocketScript::Binary(Message)
		                                                                                                                                : WebSocketScript::Text(Message);
		Server.OnWebSocket("/long", WebSocketScript::Replies({{Send}}));
		FEventLog Log;
		TSharedRef<IWebSocket> Socket = Connect("/long", Log);
		std::vector<std::pair<size_t, size_t>> Pieces;
		std::string Joined;
		std::vector<std::string> Texts;
		std::vector<bool> LastFlags;
		Socket->OnRawMessage().AddLambda([&](const void* Data, SIZE_T Size, SIZE_T BytesRemaining)
			{
				Pieces.emplace_back(Size, BytesRemaining);
				Joined.append(static_cast<const char*>(Data), Size);
			});
		Socket->OnMessage().AddLambda([&](const FString& Text)
			{
				Texts.push_back(ToUtf8(Text));
			});
		Socket->OnBinaryMessage().AddLambda([&](const void*, SIZE_T, bool bIsLastFragment)
			{
				LastFlags.push_back(bIsLastFragment);
			});
		Socket->Send(TEXT("go"));
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Joined.size() == Message.size();
			}));
		PumpFor(0.05);
		EXPECT_EQ(Pieces, Case.Pieces);
		EXPECT_EQ(Joined, Message);
		if (Case.bBinary)
		{
			EXPECT_TRUE(Texts.empty());
			std::vector<bool> ExpectedFlags(Case.Pieces.size(), false);
			ExpectedFlags.back() = true;
			EXPECT_EQ(LastFlags, ExpectedFlags);
		}
		else
		{
			EXPECT_EQ(Texts, std::vector<std::string>{Message});
			EXPECT_TRUE(LastFlags.empty());
		}
		// The socket raises its close after this case's listeners would be gone.
		Socket->Close();
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Log.Events.back().rfind("closed:", 0) == 0;
			}));
	}
}
TEST_F(WebSocketTest, FailedConnectionsReportAnErrorOnly)
{
	struct FCase
	{
		std::string Url;
		std::string ErrorPart;
	};
	const std::vector<FCase> Cases = {
		{"ws://127.0.0.1:" + std::to_string(GetClosedPort()) + "/paddlespeech/asr/streaming", "refused"},
		// No WebSocket route: the server refuses the upgrade as a server in HTTP mode does.
		{Server.GetWebSocketUrl("/paddlespeech/asr/streaming"), "403"},
		// A wss:// address reaches a plain server: the TLS handshake finds no TLS there.
		{"wss://127.0.0.1:" + std::to_string(Server.GetPort()) + "/", "TLS handshake"},
		{"ws:///paddlespeech/asr/streaming", "host"},
		{"", "ws://"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Url);
		FEventLog Log;
		TSharedRef<IWebSocket> Socket = FWebSocketsModule::Get().CreateWebSocket(FromUtf8(Case.Url));
		Log.Bind(*Socket);
		Socket->Connect();
		ASSERT_TRUE(PumpUntil([&]()
			{
				return !Log.Events.empty();
			}));
		PumpFor(0.05);
		ASSERT_EQ(Log.Events.size(), 1u);
		EXPECT_EQ(Log.Events[0].rfind("error:", 0), 0u) << Log.Events[0];
		EXPECT_NE(Log.Events[0].find(Case.ErrorPart), std::string::npos) << Log.Events[0];
		EXPECT_FALSE(Socket->IsConnected());
	}
}

// wss:// goes through TLS, and the server must prove itself with a certificate the client trusts,
// the system's authorities or the one named by VOCALITH_HTTP_CA_FILE, as for HTTPS.
TEST(SecureWebSocket, ServerIsVerifiedAgainstTheTrustedCertificates)
{
	FModuleManager::LoadModuleChecked<FWebSocketsModule>(TEXT("WebSockets"));
	FTestServer Server;
	Server.EnableTls();
	Server.OnWebSocket("/s", WebSocketScript::Replies({{WebSocketScript::Text("over tls"), WebSocketScript::Close(1000)}}));
	ASSERT_TRUE(Server.Start());
	FTestServer Other;
	Other.EnableTls();
	const std::filesystem::path Authority = std::filesystem::temp_directory_path() / ("vocalith-ws-authority-" + std::to_string(::getpid()) + ".pem");

	struct FCase
	{
		const char* Name;
		std::string TrustedPem;
		/** The certificate names both; a name goes with server name indication. */
		std::string Host;
		std::vector<std::string> Expected;
	};
	const std::vector<std::string> Served = {"connected", "sent:go", "text:over tls", "raw:over tls:0", "closed:1000::clean"};
	const std::vector<FCase> Cases = {
		{"system authorities only", "", "127.0.0.1", {"error:"}},
		{"another certificate", Other.GetCertificatePem(), "127.0.0.1", {"error:"}},
		{"the server's certificate", Server.GetCertificatePem(), "127.0.0.1", Served},
		{"the server's certificate, by name", Server.GetCertificatePem(), "localhost", Served},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		::unsetenv("VOCALITH_HTTP_CA_FILE");
		if (!Case.TrustedPem.empty())
		{
			std::ofstream(Authority) << Case.TrustedPem;
			::setenv("VOCALITH_HTTP_CA_FILE", Authority.c_str(), 1);
		}
		ASSERT_EQ(Server.GetWebSocketUrl("/s").rfind("wss://", 0), 0u);
		const std::string Url = "wss://" + Case.Host + ":" + std::to_string(Server.GetPort()) + "/s";
		FEventLog Log;
		TSharedRef<IWebSocket> Socket = FWebSocketsModule::Get().CreateWebSocket(FromUtf8(Url));
		Log.Bind(*Socket);
		Socket->Connect();
		ASSERT_TRUE(PumpUntil([&]()
			{
				return !Log.Events.empty();
			}));
		if (Log.Events[0] == "connected")
		{
			Socket->Send(TEXT("go"));
		}
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Log.Events.back().rfind("error:", 0) == 0 || Log.Events.back().rfind("closed:", 0) == 0;
			}));
		PumpFor(0.05);
		ASSERT_EQ(Log.Events.size(), Case.Expected.size()) << Log.Events[0];
		if (Case.Expected[0] == "error:")
		{
			EXPECT_NE(Log.Events[0].find("certificate verify failed"), std::string::npos) << Log.Events[0];
		}
		else
		{
			EXPECT_EQ(Log.Events, Case.Expected);
		}
	}
	::unsetenv("VOCALITH_HTTP_CA_FILE");
	std::filesystem::remove(Authority);
}

TEST_F(WebSocketTest, EveryEndingIsReportedOnce)
{
	struct FCase
	{
		const char* Name;
		FWebSocketStep PeerStep;
		bool bCloseLocally;
		std::string Expected;
	};
	const std::vector<FCase> Cases = {
		{"peer closes", WebSocketScript::Close(1000), false, "closed:1000::clean"},
		{"peer closes with a reason", WebSocketScript::Close(1011, "keepalive ping timeout"), false, "closed:1011:keepalive ping timeout:clean"},
		{"peer drops", WebSocketScript::Drop(), false, "closed:1006::unclean"},
		{"client closes", WebSocketScript::Pause(std::chrono::milliseconds(0)), true, "closed:1000::clean"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Server.OnWebSocket("/end", WebSocketScript::Replies({{Case.PeerStep}}));
		FEventLog Log;
		TSharedRef<IWebSocket> Socket = Connect("/end", Log);
		Socket->Send(TEXT("go"));
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Log.Has("sent:go");
			}));
		if (Case.bCloseLocally)
		{
			Socket->Close();
			EXPECT_FALSE(Socket->IsConnected());
			Socket->Send(TEXT("after close"));
		}
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Log.Events.back().rfind("closed:", 0) == 0;
			}));
		PumpFor(0.05);
		EXPECT_EQ(Log.Events, (std::vector<std::string>{"connected", "sent:go", Case.Expected}));
	}
	for (const FRecordedFrame& Frame : Server.GetFrames())
	{
		EXPECT_NE(Frame.Bytes, "after close");
	}
}

TEST_F(WebSocketTest, ASocketIsConnectedUntilTheGameThreadIsToldOfItsEnd)
{
	struct FCase
	{
		const char* Name;
		FWebSocketStep PeerStep;
	};
	const std::vector<FCase> Cases = {
		{"peer closes", WebSocketScript::Close(1000)},
		{"peer drops", WebSocketScript::Drop()},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Server.OnWebSocket("/last", WebSocketScript::Replies({{WebSocketScript::Text("last"), Case.PeerStep}}));
		FEventLog Log;
		TSharedRef<IWebSocket> Socket = Connect("/last", Log);
		std::vector<std::string> Seen;
		Socket->OnMessage().AddLambda([&](const FString&)
			{
				Seen.push_back(Socket->IsConnected() ? "message while connected" : "message while not connected");
			});
		Socket->OnClosed().AddLambda([&](int32, const FString&, bool)
			{
				Seen.push_back(Socket->IsConnected() ? "closed while connected" : "closed while not connected");
			});
		Socket->Send(TEXT("go"));
		// A long frame: the connection ends on the network before the game thread hears of the message.
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		EXPECT_TRUE(Socket->IsConnected());
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Log.Events.back().rfind("closed:", 0) == 0;
			}));
		EXPECT_EQ(Seen, (std::vector<std::string>{"message while connected", "closed while not connected"}));
		EXPECT_FALSE(Socket->IsConnected());
	}
}

TEST_F(WebSocketTest, SendFromAnotherThreadFailsACheck)
{
	Server.OnWebSocket("/one", WebSocketScript::Silent());
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::vector<std::function<void(IWebSocket&)>> Sends = {
		[](IWebSocket& Socket)
		{
			Socket.Send(TEXT("text"));
		},
		[](IWebSocket& Socket)
		{
			Socket.Send("bytes", 5, true);
		},
		[](IWebSocket& Socket)
		{
			Socket.Send("text", 4, false);
		},
	};
	for (const std::function<void(IWebSocket&)>& Send : Sends)
	{
		EXPECT_DEATH(
			{
				FEventLog Log;
				TSharedRef<IWebSocket> Socket = Connect("/one", Log);
				std::thread([&]()
					{
						Send(*Socket);
					})
					.join();
			},
			"Assertion failed: IsInGameThread\\(\\)");
	}
}

TEST_F(WebSocketTest, ConnectedSocketLivesOnUntilItsCloseCompletes)
{
	std::vector<FWebSocketStep> Burst;
	for (int Index = 0; Index < 50; ++Index)
	{
		Burst.push_back(WebSocketScript::Text("message " + std::to_string(Index)));
	}
	Burst.push_back(WebSocketScript::Drop());
	Server.OnWebSocket("/burst", WebSocketScript::Replies({Burst}));

	FEventLog Log;
	TSharedPtr<IWebSocket> Socket = Connect("/burst", Log);
	const TWeakPtr<IWebSocket> Watch = Socket;
	Socket->Send(TEXT("go"));
	Socket.Reset();
	ASSERT_TRUE(PumpUntil([&]()
		{
			return Log.Has("closed:1006::unclean");
		}));
	for (int Index = 0; Index < 50; ++Index)
	{
		EXPECT_TRUE(Log.Has("text:message " + std::to_string(Index))) << Index;
	}
	EXPECT_EQ(Log.Events.back(), "closed:1006::unclean");
	EXPECT_FALSE(Watch.IsValid());
}

// A game thread that falls behind a fast peer is held to what the socket may hold for it: the
// socket stops reading, so TCP makes the peer wait, and every message still arrives, in order.
TEST_F(WebSocketTest, AGameThreadThatFallsBehindPausesReadingWithoutLosingAMessage)
{
	constexpr size_t MessageBytes = 64 * 1024;
	constexpr size_t Messages = 200;
	constexpr size_t MaxHeldBytes = 2 * 1024 * 1024;
	Server.OnWebSocket("/flood", WebSocketScript::Replies({{WebSocketScript::Flood(std::string(MessageBytes, 'x'), Messages)}}));
	TSharedRef<IWebSocket> Socket = FWebSocketsModule::Get().CreateWebSocket(FromUtf8(Server.GetWebSocketUrl("/flood")));
	size_t RaisedBytes = 0;
	size_t WholeMessages = 0;
	bool bConnected = false;
	Socket->OnConnected().AddLambda([&]()
		{
			bConnected = true;
		});
	Socket->OnRawMessage().AddLambda([&](const void*, SIZE_T Size, SIZE_T)
		{
			RaisedBytes += Size;
		});
	Socket->OnMessage().AddLambda([&](const FString& Message)
		{
			WholeMessages += size_t(Message.Len()) == MessageBytes ? 1 : 0;
		});
	Socket->Connect();
	ASSERT_TRUE(PumpUntil([&]()
		{
			return bConnected;
		}));
	Socket->Send(TEXT("go"));
	ASSERT_TRUE(PumpUntil([&]()
		{
			return RaisedBytes > 0;
		}));
	// Long enough for loopback to deliver the whole flood, had nothing held it back.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	RaisedBytes = 0;
	FHostLoop::Get().Tick();
	EXPECT_GT(RaisedBytes, 0u);
	EXPECT_LE(RaisedBytes, MaxHeldBytes + MessageBytes);

	ASSERT_TRUE(PumpUntil([&]()
		{
			return WholeMessages == Messages;
		},
		30.0));
	Socket->Close();
	EXPECT_TRUE(PumpUntil([&]()
		{
			return !Socket->IsConnected();
		}));
}
