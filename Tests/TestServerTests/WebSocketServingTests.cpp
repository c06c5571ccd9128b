#include "PaddleSpeechScripts.h"
#include "SpeechRequests.h"
#include "TestServer.h"
#include "WebSocketClient.h"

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

	/** A client connected to InPath of the server. */
	VocalithWire::FWebSocketClient Connect(const std::string& InPath)
	{
		VocalithWire::FWebSocketClient Client;
		std::string Error;
		EXPECT_TRUE(Client.Connect(Server.GetPort(), InPath, Error)) << Error;
		return Client;
	}

	/** The next message's bytes, or "<ended>" when the connection ended instead. */
	static std::string Next(VocalithWire::FWebSocketClient& Client)
	{
		const std::optional<VocalithWire::FWebSocketMessage> Message = Client.Receive();
		return Message ? Message->Data : "<ended>";
	}

	FTestServer Server;
};

TEST_F(FWebSocketServingTest, RepliesPerMessageRecordsFramesAndClosesWithACode)
{
	Server.OnWebSocket("/chat", Replies({{Text("first"), Binary(std::string("\x00\xff", 2))}, {Close(4001, "bye")}}));
	VocalithWire::FWebSocketClient Client = Connect("/chat");

	Client.SendText("hello");
	const std::optional<VocalithWire::FWebSocketMessage> First = Client.Receive();
	ASSERT_TRUE(First);
	EXPECT_EQ(First->Data, "first");
	EXPECT_TRUE(First->bText);
	const std::optional<VocalithWire::FWebSocketMessage> Second = Client.Receive();
	ASSERT_TRUE(Second);
	EXPECT_EQ(Second->Data, std::string("\x00\xff", 2));
	EXPECT_FALSE(Second->bText);
	Client.SendBinary(std::string_view("\x01\x00\x02", 3));
	EXPECT_FALSE(Client.Receive());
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
	VocalithWire::FWebSocketClient Client = Connect("/any/path");

	Client.SendText("x");

	EXPECT_EQ(Next(Client), "<ended>");
	EXPECT_EQ(Client.GetCloseCode(), 0);
}

TEST_F(FWebSocketServingTest, RecordsTheClientsCloseFrame)
{
	Server.OnWebSocket("/chat", Silent());
	VocalithWire::FWebSocketClient Client = Connect("/chat");

	Client.Close(1000);

	ASSERT_TRUE(Server.WaitForFrames(1, 5s));
	EXPECT_TRUE(Server.GetFrames()[0].IsClose());
	EXPECT_EQ(Server.GetFrames()[0].CloseCode, 1000);
}

TEST_F(FWebSocketServingTest, RefusesHandshakesWithoutAWebSocketRoute)
{
	Server.OnHttp("GET", "/teapot", HttpScript::Reply(418, ""));

	EXPECT_EQ(VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/paddlespeech/asr/streaming", "", VocalithWire::MakeUpgradeHeaders()).Status, 403u);
	EXPECT_EQ(VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/teapot", "", VocalithWire::MakeUpgradeHeaders()).Status, 418u);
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
	VocalithWire::FWebSocketClient Client = Connect("/paddlespeech/asr/streaming");
	const std::string Audio(2720, '\0');

	Client.SendText(VocalithWire::MakeRecognitionStreamStart("Hello_Vemrik.wav"));
	std::vector<std::string> Received = {Next(Client)};
	for (int Frame = 0; Frame < 2; ++Frame)
	{
		Client.SendBinary(std::string_view(Audio));
	}
	Client.SendText(VocalithWire::MakeRecognitionStreamEnd("Hello_Vemrik.wav"));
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
	VocalithWire::FWebSocketClient Client = Connect("/paddlespeech/tts/streaming");

	Client.SendText(VocalithWire::MakeSynthesisStreamStart());
	EXPECT_EQ(Next(Client), R"({"status":0,"signal":"server ready","session":"1b9d6bcd4e2f11efa1b2c3d4e5f60718"})");
	Client.SendText(VocalithWire::MakeSynthesisRequest({.Text = "hi"}));
	EXPECT_EQ(Next(Client), R"({"status":1,"audio":"AAAA"})");
	EXPECT_EQ(Next(Client), R"({"status":1,"audio":"BBBB"})");
	EXPECT_EQ(Next(Client), R"({"status":2,"audio":""})");
	Client.SendText(VocalithWire::MakeSynthesisStreamEnd(Session));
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
