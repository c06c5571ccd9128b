#include "GameThread.h"
#include "HostText.h"
#include "IWebSocket.h"
#include "TestServer.h"
#include "WebSocketsModule.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <thread>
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

TEST_F(WebSocketTest, EventsArriveOnTheGameThreadInOrder)
{
	Server.OnWebSocket("/s", WebSocketScript::Replies({
	                             {WebSocketScript::Text("{\"status\":\"ok\",\"signal\":\"server_ready\"}")},
	                             {WebSocketScript::Binary(std::string("\x00\x01\xff", 3))},
	                             {WebSocketScript::Text("héllo"), WebSocketScript::Close(4000, "done")},
	                         }));
	FEventLog Log;
	TSharedRef<IWebSocket> Socket = Connect("/s", Log);
	EXPECT_TRUE(Socket->IsConnected());

	Socket->Send(TEXT("{\"signal\":\"start\"}"));
	const std::string Audio(2720, '\x7f');
	Socket->Send(Audio.data(), Audio.size(), true);
	Socket->Send("é", 2, false);
	ASSERT_TRUE(PumpUntil([&]()
	                      {
		                      return Log.Has("closed:4000:done:clean");
	                      }));

	// What went out and what came in are each in order; how the two interleave depends on the server.
	std::vector<std::string> Sent;
	std::vector<std::string> Received;
	for (const std::string& Event : Log.Events)
	{
		(Event.rfind("sent:", 0) == 0 ? Sent : Received).push_back(Event);
	}
	EXPECT_EQ(Sent, (std::vector<std::string>{"sent:{\"signal\":\"start\"}", "sent:é"}));
	const std::vector<std::string> ExpectedReceived = {
	    "connected",
	    "raw:{\"status\":\"ok\",\"signal\":\"server_ready\"}:0",
	    "text:{\"status\":\"ok\",\"signal\":\"server_ready\"}",
	    "raw:" + std::string("\x00\x01\xff", 3) + ":0",
	    "binary:" + std::string("\x00\x01\xff", 3) + ":last",
	    "raw:héllo:0",
	    "text:héllo",
	    "closed:4000:done:clean",
	};
	EXPECT_EQ(Received, ExpectedReceived);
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
	    {"wss://127.0.0.1:" + std::to_string(Server.GetPort()) + "/", "wss"},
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

TEST_F(WebSocketTest, SendsFromManyThreadsKeepTheirOrder)
{
	Server.OnWebSocket("/many", WebSocketScript::Silent());
	FEventLog Log;
	TSharedRef<IWebSocket> Socket = Connect("/many", Log);
	constexpr int ThreadCount = 4;
	constexpr int MessagesPerThread = 200;
	std::vector<std::thread> Senders;
	for (int Thread = 0; Thread < ThreadCount; ++Thread)
	{
		Senders.emplace_back([&Socket, Thread]()
		                     {
			                     for (int Index = 0; Index < MessagesPerThread; ++Index)
			                     {
				                     const std::string Message = std::to_string(Thread) + ":" + std::to_string(Index);
				                     Socket->Send(Message.data(), Message.size(), true);
			                     }
		                     });
	}
	for (std::thread& Sender : Senders)
	{
		Sender.join();
	}
	ASSERT_TRUE(Server.WaitForFrames(ThreadCount * MessagesPerThread, std::chrono::seconds(10)));

	std::vector<int> NextIndex(ThreadCount, 0);
	for (const FRecordedFrame& Frame : Server.GetFrames())
	{
		const size_t Colon = Frame.Bytes.find(':');
		const int Thread = std::stoi(Frame.Bytes.substr(0, Colon));
		EXPECT_EQ(std::stoi(Frame.Bytes.substr(Colon + 1)), NextIndex[Thread]++);
	}
	EXPECT_EQ(NextIndex, std::vector<int>(ThreadCount, MessagesPerThread));
}

TEST_F(WebSocketTest, SocketDroppedWithEventsQueuedLosesThem)
{
	std::vector<FWebSocketStep> Burst;
	for (int Index = 0; Index < 50; ++Index)
	{
		Burst.push_back(WebSocketScript::Text("message " + std::to_string(Index)));
	}
	Burst.push_back(WebSocketScript::Drop());
	Server.OnWebSocket("/burst", WebSocketScript::Replies({Burst}));

	for (const bool bDropOnWorker : {false, true})
	{
		SCOPED_TRACE(bDropOnWorker ? "dropped on a worker thread" : "dropped on the game thread");
		FEventLog Log;
		TSharedPtr<IWebSocket> Socket = Connect("/burst", Log);
		const size_t FramesBefore = Server.GetFrames().size();
		Socket->Send(TEXT("go"));
		ASSERT_TRUE(Server.WaitForFrames(FramesBefore + 1, std::chrono::seconds(5)));
		// The burst and the drop reach the client while the game thread does not tick.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		const size_t SeenBeforeDrop = Log.Events.size();
		if (bDropOnWorker)
		{
			std::thread([Moved = MoveTemp(Socket)]() mutable
			            {
				            Moved.Reset();
			            })
			    .join();
		}
		Socket.Reset();
		PumpFor(0.1);
		EXPECT_EQ(Log.Events.size(), SeenBeforeDrop);
	}
}
