#include "HttpClient.h"
#include "JsonShapes.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace VocalithTest
{
namespace
{
using namespace std::chrono_literals;

class FHttpServingTest : public testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(Server.Start()); }

	FTestServer Server;
};

TEST_F(FHttpServingTest, RecordsTheRequestAndAnswersAsScripted)
{
	Server.OnHttp("POST", "/paddlespeech/tts", HttpScript::ReplyJson(200, JsonShapes::Failure(509)));

	const VocalithWire::FHttpReply Response = VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts?x=1", R"({"text":"hi"})", {{"Protocol", "SpeechSynthesis"}});

	EXPECT_EQ(Response.Error, "");
	EXPECT_EQ(Response.Status, 200u);
	EXPECT_EQ(FindHeader(Response.Headers, "content-type"), "application/json");
	EXPECT_EQ(Response.Body, R"({"success": false, "code": 509, "message": {"description": "Unknown error occurred."}})");
	const std::vector<FRecordedRequest> Requests = Server.GetRequests();
	ASSERT_EQ(Requests.size(), 1u);
	EXPECT_EQ(Requests[0].Method, "POST");
	EXPECT_EQ(Requests[0].Target, "/paddlespeech/tts?x=1");
	EXPECT_EQ(Requests[0].Path, "/paddlespeech/tts");
	EXPECT_EQ(Requests[0].GetHeader("protocol"), "SpeechSynthesis");
	EXPECT_EQ(Requests[0].Body, R"({"text":"hi"})");
	EXPECT_FALSE(Requests[0].bWebSocketUpgrade);
}

TEST_F(FHttpServingTest, UnroutedRequestsGetFastApiNotFound)
{
	const VocalithWire::FHttpReply Response = VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/nowhere");

	EXPECT_EQ(Response.Status, 404u);
	EXPECT_EQ(Response.Body, R"({"detail":"Not Found"})");
}

TEST_F(FHttpServingTest, SendsAChunkedBodyPieceByPiece)
{
	const std::vector<std::string> Pieces = {"AAAA", "BBBBBBBB", "CC"};
	Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Chunked(200, Pieces, 20ms));

	const VocalithWire::FHttpReply Response = VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts/streaming", "{}");

	EXPECT_EQ(Response.Error, "");
	EXPECT_EQ(Response.Chunks, Pieces);
	EXPECT_EQ(Response.Body, "AAAABBBBBBBBCC");
	EXPECT_FALSE(HasHeader(Response.Headers, "Content-Type"));
}

TEST_F(FHttpServingTest, CutsTheConnectionMidBody)
{
	Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::CutMidBody(200, std::string(1000, 'x'), 300));

	const VocalithWire::FHttpReply Response = VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", "{}");

	EXPECT_EQ(Response.Status, 200u);
	EXPECT_NE(Response.Error, "");
	EXPECT_EQ(Response.Body.size(), 300u);
}

TEST_F(FHttpServingTest, StopEndsAStalledExchange)
{
	Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::Stall());
	VocalithWire::FHttpReply Response;
	std::thread Client([&]
		{
			Response = VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", "{}");
		});
	ASSERT_TRUE(Server.WaitForRequests(1, 5s));

	Server.Stop();
	Client.join();

	EXPECT_EQ(Response.Status, 0u);
	EXPECT_NE(Response.Error, "");
}

TEST_F(FHttpServingTest, AnswersInSequenceThenRepeatsTheLast)
{
	Server.OnHttpDefault(HttpScript::Sequence({HttpScript::Reply(500, "Internal Server Error"), HttpScript::ReplyJson(200, "{}")}));

	EXPECT_EQ(VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/a").Status, 500u);
	EXPECT_EQ(VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/a").Status, 200u);
	EXPECT_EQ(VocalithWire::SendHttpRequest(Server.GetPort(), "GET", "/a").Status, 200u);
}
TEST(FTlsServingTest, AnswersOnlyClientsThatTrustItsCertificate)
{
	FTestServer Server;
	Server.EnableTls();
	Server.OnHttp("GET", "/paddlespeech/tts/streaming/samplerate", HttpScript::ReplyJson(200, JsonShapes::SampleRate(24000)));
	ASSERT_TRUE(Server.Start());
	ASSERT_EQ(Server.GetBaseUrl().rfind("https://", 0), 0u);

	const VocalithWire::FHttpReply Trusting = VocalithWire::SendHttpsRequest(Server.GetPort(), "/paddlespeech/tts/streaming/samplerate", Server.GetCertificatePem());
	const VocalithWire::FHttpReply Distrusting = VocalithWire::SendHttpsRequest(Server.GetPort(), "/paddlespeech/tts/streaming/samplerate", "");

	EXPECT_EQ(Trusting.Error, "");
	EXPECT_EQ(Trusting.Body, R"({"sample_rate":24000})");
	EXPECT_NE(Distrusting.Error, "");
	EXPECT_EQ(Server.GetRequests().size(), 1u);
}
} // namespace
} // namespace VocalithTest
