#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace VocalithServer::Testing
{
namespace
{
using namespace std::chrono_literals;

constexpr auto AnswerWait = 60s;
// So that reading an answer ends with it.
constexpr std::string_view CloseAfter = "Connection: close\r\n";

/** Limits that let a real-time session hold the server's only decoder, so that recognition requests wait as long as it lasts. */
FSpeechServerOptions MakeQueueOptions(int MaxQueued)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxDecoders = 1;
	Options.MaxQueued = MaxQueued;
	Options.RecognitionWaitTimeout = 300s;
	// The session that holds the decoder sends no audio, and must not be ended for it.
	Options.StreamStallTimeout = 300s;
	Options.IdleTimeout = 300s;
	return Options;
}

/** A real-time recognition session that holds the only decoder until released. */
class FHeldDecoder
{
public:
	explicit FHeldDecoder(uint16_t Port)
	{
		std::string Error;
		EXPECT_TRUE(Session.Connect(Port, "/paddlespeech/asr/streaming", Error)) << Error;
		Session.SendText(VocalithWire::MakeRecognitionStreamStart("queue.wav"));
		const std::optional<FWebSocketMessage> Ready = Session.Receive(AnswerWait);
		EXPECT_TRUE(Ready && Ready->Data.find("server_ready") != std::string::npos);
	}

	/** Ends the session, which gives its decoder to the requests waiting. */
	void Release() { Session.SendText(VocalithWire::MakeRecognitionStreamEnd("queue.wav")); }

private:
	FWebSocketClient Session;
};

/** Waits until Count requests wait, as the server's figures tell (a scrape never waits itself). */
bool WaitUntilWaiting(uint16_t Port, int Count)
{
	const std::string Sample = "\nvocalith_http_requests_queued " + std::to_string(Count) + "\n";
	const auto Deadline = std::chrono::steady_clock::now() + AnswerWait;
	while (std::chrono::steady_clock::now() < Deadline)
	{
		if (SendHttpRequest(Port, "GET", "/metrics", {}, {}, AnswerWait).Body.find(Sample) != std::string::npos)
		{
			return true;
		}
		std::this_thread::sleep_for(10ms);
	}
	return false;
}

/** What the recognition requests so far were answered, for a queue that does not fill. */
std::string DescribeRecognitions(const FSpeechServerUnderTest& Server)
{
	std::string Counts;
	for (const char* Status : {"200", "499", "503"})
	{
		Counts += std::string(Counts.empty() ? "" : ", ") + std::to_string(Server.CountLogLines({"POST /paddlespeech/asr " + std::string(Status)})) + " answered " + Status;
	}
	return "recognition requests: " + Counts;
}

/** Ten seconds of speech, whose decode takes many times what a short request's does. */
std::vector<int16_t> MakeLongSpeech()
{
	const std::vector<int16_t> Sentence = SynthesizeSpeech("the weather will be cold and windy tomorrow with rain in the evening");
	std::vector<int16_t> Speech;
	while (Speech.size() < 10 * 16000)
	{
		Speech.insert(Speech.end(), Sentence.begin(), Sentence.end());
	}
	return Speech;
}
} // namespace

TEST(RequestQueue, BeyondItsBoundEveryWorkRouteIsAnswered503WithRetryAfterAndHealthChecksStillAnswer)
{
	FSpeechServerUnderTest Server(MakeQueueOptions(2));
	const uint16_t Port = Server.GetPort();
	const std::string Speech = MakeRecognitionBody(SynthesizeSpeech("thank you"), 16000);
	FHeldDecoder Held(Port);
	FRequestInFlight First(Port, "/paddlespeech/asr", Speech, CloseAfter);
	FRequestInFlight Second(Port, "/paddlespeech/asr", Speech, CloseAfter);
	ASSERT_TRUE(WaitUntilWaiting(Port, 2)) << DescribeRecognitions(Server);

	struct FCase
	{
		std::string Path;
		std::string Body;
	};
	const FCase Cases[] = {
		{"/paddlespeech/asr", Speech},
		{"/paddlespeech/tts", R"({"text":"hello"})"},
		{"/paddlespeech/cls", MakeClassificationBody(MakeSine(440.0, 0.5), 16000, 1)},
		{"/paddlespeech/text", R"({"text":"hello"})"},
		{"/paddlespeech/tts/streaming", R"({"text":"hello"})"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		// Answered while the requests before it cannot move: it was never queued.
		const FHttpReply Refused = SendHttpRequest(Port, "POST", Case.Path, Case.Body, {}, AnswerWait);
		EXPECT_EQ(Refused.Status, 503u) << Refused.Error;
		EXPECT_EQ(Refused.GetHeader("Retry-After"), "1");
		std::string Error;
		const std::optional<VocalithWire::FAnswerEnvelope> Envelope = VocalithWire::ReadAnswerEnvelope(Refused.Body, Error);
		ASSERT_TRUE(Envelope) << Error << ": " << Refused.Body;
		EXPECT_FALSE(Envelope->bSuccess);
		EXPECT_EQ(Envelope->Code, 500);
		EXPECT_EQ(Envelope->Description, "server busy: 2 requests wait already, try again later");
		ASSERT_FALSE(Envelope->RequestId.empty());
		EXPECT_TRUE(Server.WaitForLogLine({"POST " + Case.Path + " 503 code=500", "requestId=" + Envelope->RequestId}));
		EXPECT_EQ(Server.CountLogLines({"requestId=" + Envelope->RequestId}), 1);
	}
	for (const char* Path : {"/healthz", "/readyz"})
	{
		EXPECT_EQ(SendHttpRequest(Port, "GET", Path, {}, {}, AnswerWait).Status, 200u) << Path;
	}
	const FHttpReply Metrics = SendHttpRequest(Port, "GET", "/metrics", {}, {}, AnswerWait);
	EXPECT_NE(Metrics.Body.find("\nvocalith_refusals_total{reason=\"queue\"} 5\n"), std::string::npos) << Metrics.Body;

	Held.Release();
	for (FRequestInFlight* Waiting : {&First, &Second})
	{
		const std::string Answer = Waiting->ReadAnswer();
		EXPECT_TRUE(Answer.starts_with("HTTP/1.1 200")) << Answer.substr(0, 200);
		EXPECT_NE(Answer.find("thank you"), std::string::npos) << Answer.substr(0, 400);
	}
}

TEST(RequestQueue, AWaitingRequestWhoseClientClosesGivesItsPlaceUpAndIsNeverDecoded)
{
	FSpeechServerUnderTest Server(MakeQueueOptions(2));
	const uint16_t Port = Server.GetPort();
	const std::string LongSpeech = MakeRecognitionBody(MakeLongSpeech(), 16000);
	// What one decode of the long speech takes here, on a free decoder.
	const auto Calibrated = std::chrono::steady_clock::now();
	ASSERT_EQ(SendHttpRequest(Port, "POST", "/paddlespeech/asr", LongSpeech, {}, AnswerWait).Status, 200u);
	const auto OneDecode = std::chrono::steady_clock::now() - Calibrated;

	FHeldDecoder Held(Port);
	FRequestInFlight FirstGone(Port, "/paddlespeech/asr", LongSpeech);
	FRequestInFlight SecondGone(Port, "/paddlespeech/asr", LongSpeech);
	ASSERT_TRUE(WaitUntilWaiting(Port, 2)) << DescribeRecognitions(Server);
	FirstGone.Close();
	SecondGone.Close();
	// Each is ended when its client goes, and its place is free at once.
	EXPECT_TRUE(Server.WaitForLogLine({"POST /paddlespeech/asr 499", "while its request waited: not started"}));
	const auto Deadline = std::chrono::steady_clock::now() + AnswerWait;
	while (Server.CountLogLines({"POST /paddlespeech/asr 499"}) < 2 && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::sleep_for(10ms);
	}
	EXPECT_EQ(Server.CountLogLines({"POST /paddlespeech/asr 499", "while its request waited: not started"}), 2);
	EXPECT_TRUE(WaitUntilWaiting(Port, 0));
	// Admitted, where it would find both places taken if the gone requests still held them.
	FRequestInFlight Kept(Port, "/paddlespeech/asr", MakeRecognitionBody(SynthesizeSpeech("thank you"), 16000), CloseAfter);

	// The decoder passes over the two gone requests, queued before, to the one kept: decoding
	// them would have taken two long decodes.
	const auto Released = std::chrono::steady_clock::now();
	Held.Release();
	const std::string Answer = Kept.ReadAnswer();
	const auto Waited = std::chrono::steady_clock::now() - Released;
	EXPECT_TRUE(Answer.starts_with("HTTP/1.1 200")) << Answer.substr(0, 200);
	EXPECT_NE(Answer.find("thank you"), std::string::npos) << Answer.substr(0, 400);
	EXPECT_LT(Waited, OneDecode) << "waited " << std::chrono::duration<double>(Waited).count() << " s; one long decode takes " << std::chrono::duration<double>(OneDecode).count() << " s";
}
} // namespace VocalithServer::Testing
