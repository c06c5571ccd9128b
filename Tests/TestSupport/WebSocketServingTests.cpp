#include "BeastTestClient.h"
#include "PaddleSpeechScripts.h"
#include "TestServer.h"

#include <gtest/gtest.h>

namespace VocalithTest
{
namespace
{
using namespace std::chrono_literals;
using namespace WebSocketScript;

class FWebSocketServingTest : public testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(Server.Start()); }

	/** The next message's bytes, or "<ended>" when the connection ended instead. */
	static std::string Next(FWebSocketTestClient& Client)
	{
		std::string Message;
		bool bText = false;
		return Client.Receive(Message, bText) ? Message : "<ended>";
	}

	FTestServer Server;
};

TEST_F(FWebSocketServingTest, RepliesPerMessageRecordsFramesAndClosesWithACode)
{
	Server.OnWebSocket("/chat", Replies({{Text("first"), Binary(std::string("\x00\xff", 2))}, {Close(4001, "bye")}}));
	FWebSocketTestClient Client(Server.GetPort(), "/chat");
	ASSERT_TRUE(Client.IsConnected());

	Client.SendText("hello");
	std::string Message;
	bool bText = false;
	ASSERT_TRUE(Client.Receive(Message, bText));
	EXPECT_EQ(Message, "first");
	EXPECT_TRUE(bText);
	ASSERT_TRUE(Client.Receive(Message, bText));
	EXPECT_EQ(Message, std::string("\x00\xff", 2));
	EXPECT_FALSE(bText);
	Client.SendBinary(std::string("\x01\x00\x02", 3));
	EXPECT_FALSE(Client.Receive(Message, bText));
	EXPECT_EQ(Client.GetCloseCode(), 4001);

	ASSERT_TRUE(Server.WaitForFrames(3, 5s));
	const std::vector<FRecordedFrame> Frames = Server.GetFrames();
	EXPECT_TRUE(Frames[0].IsText());
	EXPECT_EQ(Frames[0].Bytes, "hello");
	EXPECT_EQ(Frames[0].Path, "/chat");
	EXPECT_TRUE(Frames[1].IsBinary());
	EXPECT_EQ(Frames[1].Bytes, std::string("\x01\x00\x02", 3));
	EXPECT_TRUE(Frames[2].IsClose());
	EXPECT_TRUE(Server.GetRequests().at(0).bWebSocketUpgrade);
}

TEST_F(FWebSocketServingTest, DropsTheLinkWithoutACloseFrame)
{
	Server.OnWebSocketDefault(Replies({{Drop()}}));
	FWebSocketTestClient Client(Server.GetPort(), "/any/path");
	ASSERT_TRUE(Client.IsConnected());

	Client.SendText("x");

	EXPECT_EQ(Next(Client), "<ended>");
	EXPECT_EQ(Client.GetCloseCode(), 0);
}

TEST_F(FWebSocketServingTest, RecordsTheClientsCloseFrame)
{
	Server.OnWebSocket("/chat", Silent());
	FWebSocketTestClient Client(Server.GetPort(), "/chat");

	Client.Close(1000);

	ASSERT_TRUE(Server.WaitForFrames(1, 5s));
	EXPECT_TRUE(Server.GetFrames()[0].IsClose());
	EXPECT_EQ(Server.GetFrames()[0].CloseCode, 1000);
}

TEST_F(FWebSocketServingTest, RefusesHandshakesWithoutAWebSocketRoute)
{
	Server.OnHttp("GET", "/teapot", HttpScript::Reply(418, ""));

	EXPECT_EQ(SendHttp(Server.GetPort(), "GET", "/paddlespeech/asr/streaming", "", WebSocketUpgradeHeaders()).Status, 403);
	EXPECT_EQ(SendHttp(Server.GetPort(), "GET", "/teapot", "", WebSocketUpgradeHeaders()).Status, 418);
}

struct FRecognitionCase
{
	const char* Name;
	FRecognitionExchange Exchange;
	std::vector<std::string> Expected;
	bool bServerCloses;
};

class FRecognitionScriptTest : public FWebSocketServingTest, public testing::WithParamInterface<FRecognitionCase>
{
};

TEST_P(FRecognitionScriptTest, AnswersTheExchange)
{
	Server.OnWebSocket("/paddlespeech/asr/streaming", PaddleSpeechScript::Recognition(GetParam().Exchange));
	FWebSocketTestClient Client(Server.GetPort(), "/paddlespeech/asr/streaming");
	const std::string Audio(2720, '\0');

	Client.SendText(R"({"name":"Hello_Vemrik.wav","signal":"start","nbest":1})");
	std::vector<std::string> Received = {Next(Client)};
	for (int Frame = 0; Frame < 2; ++Frame)
	{
		Client.SendBinary(Audio);
	}
	Client.SendText(R"({"name":"Hello_Vemrik.wav","signal":"end","nbest":1})");
	for (size_t Index = 1; Index < GetParam().Expected.size(); ++Index)
	{
		Received.push_back(Next(Client));
	}

	EXPECT_EQ(Received, GetParam().Expected);
	if (GetParam().bServerCloses)
	{
		EXPECT_EQ(Next(Client), "<ended>");
		EXPECT_EQ(Client.GetCloseCode(), 1000);
	}
}

INSTANTIATE_TEST_SUITE_P(Dialects, FRecognitionScriptTest,
                         testing::Values(
                             FRecognitionCase{"Contract",
                                              {EServerDialect::Contract, EJsonStyle::Compact, {"", "hello"}, "ignored", std::nullopt},
                                              {R"({"status":"ok","signal":"server_ready"})", R"({"result":"hello"})", R"({"status":"ok","signal":"finished","result":""})"},
                                              false},
                             FRecognitionCase{"DeployedSpaced",
                                              {EServerDialect::Deployed, EJsonStyle::Spaced, {"", "你"}, "你好", std::vector<FWordTime>{{"你", 0.0, 0.7000000000000001}}},
                                              {R"({"status": "ok", "signal": "server_ready"})", R"({"result": ""})", R"({"result": "\u4f60"})",
                                               R"({"status": "ok", "signal": "finished", "result": "\u4f60\u597d", "times": [{"w": "\u4f60", "bg": 0.0, "ed": 0.7000000000000001}]})"},
                                              true}),
                         [](const testing::TestParamInfo<FRecognitionCase>& Info)
                         {
	                         return std::string(Info.param.Name);
                         });

struct FSynthesisCase
{
	const char* Name;
	EServerDialect Dialect;
	std::string EndAnswer;
	bool bServerCloses;
};

class FSynthesisScriptTest : public FWebSocketServingTest, public testing::WithParamInterface<FSynthesisCase>
{
};

TEST_P(FSynthesisScriptTest, AnswersTheExchange)
{
	const std::string Session = "1b9d6bcd4e2f11efa1b2c3d4e5f60718";
	Server.OnWebSocket("/paddlespeech/tts/streaming", PaddleSpeechScript::Synthesis({GetParam().Dialect, EJsonStyle::Compact, Session, {"AAAA", "BBBB"}}));
	FWebSocketTestClient Client(Server.GetPort(), "/paddlespeech/tts/streaming");

	Client.SendText(R"({"task":"tts","signal":"start"})");
	EXPECT_EQ(Next(Client), R"({"status":0,"signal":"server ready","session":"1b9d6bcd4e2f11efa1b2c3d4e5f60718"})");
	Client.SendText(R"({"text":"hi","spk_id":0})");
	EXPECT_EQ(Next(Client), R"({"status":1,"audio":"AAAA"})");
	EXPECT_EQ(Next(Client), R"({"status":1,"audio":"BBBB"})");
	EXPECT_EQ(Next(Client), R"({"status":2,"audio":""})");
	Client.SendText(R"({"task":"tts","signal":"end","session":"1b9d6bcd4e2f11efa1b2c3d4e5f60718"})");
	EXPECT_EQ(Next(Client), GetParam().EndAnswer);

	if (GetParam().bServerCloses)
	{
		EXPECT_EQ(Next(Client), "<ended>");
		EXPECT_EQ(Client.GetCloseCode(), 1000);
	}
}

INSTANTIATE_TEST_SUITE_P(Dialects, FSynthesisScriptTest,
                         testing::Values(
                             FSynthesisCase{"Contract", EServerDialect::Contract, R"({"status":0,"signal":"finished","session":"1b9d6bcd4e2f11efa1b2c3d4e5f60718"})", false},
                             FSynthesisCase{"Deployed", EServerDialect::Deployed, R"({"status":0,"signal":"connection will be closed","session":"1b9d6bcd4e2f11efa1b2c3d4e5f60718"})", true}),
                         [](const testing::TestParamInfo<FSynthesisCase>& Info)
                         {
	                         return std::string(Info.param.Name);
                         });
} // namespace
} // namespace VocalithTest
