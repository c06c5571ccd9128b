// Each class of failure gives its exit status and one sentence on standard error that says what to do.

#include "HttpScript.h"
#include "JsonShapes.h"
#include "PaddleSpeechScripts.h"
#include "TestServer.h"
#include "VocalithRun.h"
#include "WavAudio.h"
#include "WireJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace VocalithTest;

namespace
{
/** A second of silence as a WAV file whose channel count (offset 22) or data size (offset 40) the header misstates. */
std::string MakeLyingWav(uint16_t InChannels, uint32_t InDataBytes)
{
	std::vector<uint8_t> Wav = VocalithWire::WriteWav({16000, 1, std::vector<int16_t>(16000, 0)});
	EXPECT_EQ(std::string(Wav.begin() + 36, Wav.begin() + 40), "data");
	for (int Byte = 0; Byte < 2; ++Byte)
	{
		Wav[22 + Byte] = uint8_t(InChannels >> (8 * Byte));
	}
	for (int Byte = 0; Byte < 4; ++Byte)
	{
		Wav[40 + Byte] = uint8_t(InDataBytes >> (8 * Byte));
	}
	return std::string(Wav.begin(), Wav.end());
}

/** Answers every request to InPath with InBody, status 200. */
std::function<void(FTestServer&)> Answer(const char* InPath, std::string InBody)
{
	return [InPath, InBody](FTestServer& Server)
	{
		Server.OnHttp("POST", InPath, HttpScript::ReplyJson(200, InBody));
	};
}

/** A synthesis answer that reports success with InAudio as its Base64 audio. */
std::string SynthesisWithAudio(std::string InAudio)
{
	return JsonShapes::SynthesisSuccess({.Duration = 1.0, .Audio = std::move(InAudio)});
}

/** A real-time recognition that gets ready, then answers the first audio with InStep. */
std::function<void(FTestServer&)> RecognitionAnsweringAudioWith(FWebSocketStep InStep)
{
	return [InStep](FTestServer& Server)
	{
		Server.OnWebSocket("/paddlespeech/asr/streaming", WebSocketScript::Replies({{WebSocketScript::Text(JsonShapes::RecognitionReady())}, {InStep}}));
	};
}

/** A real-time session that answers "start" with InReady and every other message with InReply, and drops the connection at "end". */
std::function<void(FTestServer&)> DropAtEnd(const char* InPath, std::string InReady, std::string InReply)
{
	return [InPath, InReady, InReply](FTestServer& Server)
	{
		Server.OnWebSocket(InPath, {nullptr, [InReady, InReply](const FRecordedFrame& Frame, FWebSocketPeer& Peer)
									   {
										   const std::optional<FWireJson> Message = Frame.IsText() ? FWireJson::Parse(Frame.Bytes) : std::nullopt;
										   const std::string Signal = Message ? Message->GetString("signal") : std::string();
										   if (Signal == "end")
										   {
											   Peer.Drop();
											   return;
										   }
										   Peer.SendText(Signal == "start" ? InReady : InReply);
									   }});
	};
}

/** A real-time synthesis that speaks every text but InRefused, which it refuses with InMessage (deployed servers give none). */
std::function<void(FTestServer&)> SynthesisRefusing(std::string InRefused, std::string InMessage, EServerDialect InDialect = EServerDialect::Contract)
{
	FSynthesisExchange Exchange;
	Exchange.Dialect = InDialect;
	Exchange.AudioPieces = {"AAEAAgAD"};
	Exchange.RefusedTexts = {{InRefused, InMessage}};
	return [Exchange](FTestServer& Server)
	{
		Server.OnWebSocket("/paddlespeech/tts/streaming", PaddleSpeechScript::Synthesis(Exchange));
	};
}

/** Answers the WebSocket upgrade on InPath with the HTTP handler InAnswer instead of a handshake. */
std::function<void(FTestServer&)> UpgradeAnsweredWith(const char* InPath, FHttpHandler InAnswer)
{
	return [InPath, InAnswer](FTestServer& Server)
	{
		Server.OnHttp("GET", InPath, InAnswer);
	};
}

/** Accepts the WebSocket session on InPath and runs InStep at once. */
std::function<void(FTestServer&)> SessionOpeningWith(const char* InPath, FWebSocketStep InStep)
{
	return [InPath, InStep](FTestServer& Server)
	{
		Server.OnWebSocket(InPath, WebSocketScript::Replies({}, {InStep}));
	};
}

const char* const TtsStreaming = "/paddlespeech/tts/streaming";
const char* const AsrStreaming = "/paddlespeech/asr/streaming";
const std::vector<std::string> Speak = {"speak", "Hello.", "--out", "{out}"};
const std::vector<std::string> Listen = {"listen", "--input", "{wav}"};
const std::string Thai = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A";
const std::string NoThaiVoice = "invalid text, no voice of this server speaks its Thai characters; English and Mandarin Chinese are spoken.";
// A channel that fails is reported at once; this leaves room for a loaded machine.
constexpr double FailFastSeconds = 5.0;

const char* const Tts = "/paddlespeech/tts";
const char* const Cls = "/paddlespeech/cls";

struct FFailureCase
{
	const char* Name;
	/** Scripts the test server; null for cases that need no server. */
	std::function<void(FTestServer&)> Script;
	/** The command after --url; "{wav}" stands for a readable WAV file. */
	std::vector<std::string> Command;
	int ExpectedExit;
	std::string ExpectedMessagePart;
	/** A bound on the run's time, for a failure that must not be waited out; 0 for none. */
	double MostSeconds = 0.0;
	/** Whether the command still writes "{out}" with what it received (speak, when only some texts were refused). */
	bool bWritesOutput = false;
};

const FFailureCase FailureCases[] = {
	{"EnvelopeReportsFailure", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::ReplyJson(200, JsonShapes::Failure(509)));
		},
		{"recognize", "{wav}"}, 1, "failure 509 (Unknown error occurred.)"},
	{"HttpStatusNot200", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(404, JsonShapes::Detail("Not Found")));
		},
		{"punctuate", "hello there"}, 1, "answered with an HTTP error"},
	{"HttpsCertificateNotTrusted", [](FTestServer& Server)
		{
			Server.EnableTls();
			Server.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(200, JsonShapes::TextSuccess("Hello there.")));
		},
		{"punctuate", "hello there"}, 1, "No trusted TLS connection could be made"},
	{"ListenCertificateNotTrusted", [](FTestServer& Server)
		{
			Server.EnableTls();
			Server.OnWebSocket(AsrStreaming, WebSocketScript::Replies({{WebSocketScript::Text(JsonShapes::RecognitionReady())}}));
		},
		Listen, 1, "certificate verify failed", FailFastSeconds},
	{"AnswerNotJson", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/cls", HttpScript::Reply(200, "Internal Server Error"));
		},
		{"classify", "{wav}"}, 1, "could not be read"},
	{"StreamingStatusNot200", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Reply(500, "Internal Server Error"));
		},
		{"stream-synthesize", "Hello.", "--out", "{out}"}, 1, "HTTP"},
	{"StreamingEnvelopeReportsFailure", Answer(TtsStreaming, JsonShapes::Failure(400, "invalid text, no voice of this server speaks its Thai characters")), {"stream-synthesize", "Hello.", "--out", "{out}"}, 1, "failure 400 (invalid text, no voice of this server speaks its Thai characters)"},
	{"SayStatusNot200", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Reply(500, "Internal Server Error"));
		},
		{"say", "Hello.", "--out", "{out}"}, 1, "HTTP"},
	{"SayUnknownStream", nullptr, {"say", "Hello.", "--stream", "udp"}, 2, "--stream takes http or ws"},
	{"SayOverWebSocketTextRefused", SynthesisRefusing(Thai, NoThaiVoice), {"say", Thai, "--stream", "ws", "--out", "{out}"}, 1, "refused the text \"" + Thai + "\" (invalid text, no voice of this server speaks its Thai characters; English and Mandarin Chinese are spoken); change the text", FailFastSeconds},
	{"SayOverWebSocketTextRefusedWithoutReason", SynthesisRefusing(Thai, "", EServerDialect::Deployed), {"say", Thai, "--stream", "ws", "--out", "{out}"}, 1, "refused the text \"" + Thai + "\" without saying why", FailFastSeconds},
	{"NoAnswerInTime", [](FTestServer& Server)
		{
			Server.OnHttp("POST", "/paddlespeech/tts", HttpScript::Stall());
		},
		{"synthesize", "Hello.", "--out", "{out}"}, 1, "no answer within 15 seconds"},
	{"SynthesisWithoutAudio", Answer(Tts, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"lang":"zh","spk_id":0,"speed":1.0,"volume":1.0,"sample_rate":24000,"duration":1.0,"save_path":null}})"), {"synthesize", "Hello.", "--out", "{out}"}, 1, "The server's answer"},
	{"SynthesisAudioEmpty", Answer(Tts, SynthesisWithAudio("")), {"synthesize", "Hello.", "--out", "{out}"}, 1, "unusable: it holds no audio"},
	{"SynthesisAudioNotBase64", Answer(Tts, SynthesisWithAudio("not Base64 at all!")), {"synthesize", "Hello.", "--out", "{out}"}, 1, "unusable: its audio is not Base64"},
	{"SynthesisAudioNotWav", Answer(Tts, SynthesisWithAudio(JsonShapes::Base64("<html>Not a WAV</html>"))), {"synthesize", "Hello.", "--out", "{out}"}, 1, "unusable: its audio is not a WAV file"},
	{"WavClaimsTooManyChannels", Answer(Tts, SynthesisWithAudio(JsonShapes::Base64(MakeLyingWav(65535, 0xFFFFFFFFu)))), {"synthesize", "Hello.", "--out", "{out}"}, 1, "unusable: its audio is not a WAV file"},
	{"WavClaimsMoreDataThanItHolds", Answer(Tts, SynthesisWithAudio(JsonShapes::Base64(MakeLyingWav(1, 0xFFFFFFF0u)))), {"synthesize", "Hello.", "--out", "{out}"}, 1, "unusable: its audio has a header that disagrees with its data"},
	{"PunctuationWithoutResult", Answer("/paddlespeech/text", R"({"success":true,"code":200,"message":{"description":"success"},"requestId":"5b1c"})"), {"punctuate", "hello there"}, 1, "could not be read as a speech result (the answer reports success but holds no result)"},
	{"RecognitionWithNullResult", Answer("/paddlespeech/asr", R"({"success":true,"code":200,"message":{"description":"success"},"result":null})"), {"recognize", "{wav}"}, 1, "(the answer reports success but holds no result)"},
	{"RecognitionResultThenDuplicateNull", Answer("/paddlespeech/asr", R"({"success":true,"code":200,"result":{"transcription":"hello"},"result":null})"), {"recognize", "{wav}"}, 1, "(the answer reports success but holds no result)"},
	{"SynthesisWithoutResult", Answer(Tts, R"({"success":true,"code":200,"message":{"description":"success"}})"), {"synthesize", "Hello.", "--out", "{out}"}, 1, "(the answer reports success but holds no result)"},
	{"ClassificationWithoutResults", Answer(Cls, JsonShapes::ClassificationSuccess(3, {})), {"classify", "{wav}"}, 1, "unusable: the classification holds no results"},
	{"ProbabilityNotFinite", Answer(Cls, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"topk":1,"results":[{"class_name":"Speech","prob":1e999}]}})"), {"classify", "{wav}"}, 1, "The server's answer"},
	{"ListenEndedBeforeTheFileWasSent", RecognitionAnsweringAudioWith(WebSocketScript::Text(JsonShapes::RecognitionFinished("partial text", std::nullopt))), {"listen", "--input", "{wav}"}, 1, "ended the real-time recognition before the whole of"},
	{"ListenDroppedMidFile", RecognitionAnsweringAudioWith(WebSocketScript::Drop()), {"listen", "--input", "{wav}"}, 1, "dropped the real-time recognition connection", FailFastSeconds},
	{"SpeakUpgradeCut", UpgradeAnsweredWith(TtsStreaming, HttpScript::CutWithoutAnswer()), Speak, 1, "did not accept the real-time synthesis connection", FailFastSeconds},
	{"SpeakUpgradeAnswered200", UpgradeAnsweredWith(TtsStreaming, HttpScript::ReplyJson(200, "{}")), Speak, 1, "did not accept the real-time synthesis connection", FailFastSeconds},
	{"SpeakReservedOpcode", SessionOpeningWith(TtsStreaming, WebSocketScript::Raw(WebSocketScript::Frame(0x83, "x"))), Speak, 1, "the real-time synthesis connection", FailFastSeconds},
	{"SpeakMaskedFrame", SessionOpeningWith(TtsStreaming, WebSocketScript::Raw(WebSocketScript::Frame(0x81, "{}", true))), Speak, 1, "the real-time synthesis connection", FailFastSeconds},
	{"SpeakClosedByServer", SessionOpeningWith(TtsStreaming, WebSocketScript::Close(1011, "Server overloaded.")), Speak, 1, "closed the real-time synthesis connection (code 1011: Server overloaded)", FailFastSeconds},
	{"SpeakDroppedAfterEnd", DropAtEnd(TtsStreaming, JsonShapes::SynthesisReady("1"), JsonShapes::SynthesisAudio(1, "AAEAAgAD")), Speak, 1, "dropped the real-time synthesis connection after \"end\" without finishing the synthesis", FailFastSeconds},
	{"ListenUpgradeCut", UpgradeAnsweredWith(AsrStreaming, HttpScript::CutWithoutAnswer()), Listen, 1, "did not accept the real-time recognition connection", FailFastSeconds},
	{"ListenUpgradeAnswered200", UpgradeAnsweredWith(AsrStreaming, HttpScript::ReplyJson(200, "{}")), Listen, 1, "did not accept the real-time recognition connection", FailFastSeconds},
	{"ListenMaskedFrame", SessionOpeningWith(AsrStreaming, WebSocketScript::Raw(WebSocketScript::Frame(0x81, "{}", true))), Listen, 1, "the real-time recognition connection", FailFastSeconds},
	{"ListenRefusedAsBusy", SessionOpeningWith(AsrStreaming, WebSocketScript::Close(1013, "server busy: 8 real-time sessions at once")), Listen, 1, "closed the real-time recognition connection (code 1013: server busy: 8 real-time sessions at once)", FailFastSeconds},
	{"ListenDroppedAfterEnd", DropAtEnd(AsrStreaming, JsonShapes::RecognitionReady(), JsonShapes::RecognitionPartial("hello")), Listen, 1, "dropped the real-time recognition connection after \"end\" without sending the final text", FailFastSeconds},
	{"ListenUnknownDevice", nullptr, {"listen", "--device", "No Such Mic"}, 1, "No capture device is named \"No Such Mic\"; run `vocalith devices`"},
	{"SpeakTextRefused", SynthesisRefusing(Thai, NoThaiVoice), {"speak", Thai, "--out", "{out}"}, 1, "refused the text \"" + Thai + "\" (invalid text, no voice of this server speaks its Thai characters; English and Mandarin Chinese are spoken); change the text", FailFastSeconds},
	{"SpeakTextRefusedWithoutReason", SynthesisRefusing(Thai, "", EServerDialect::Deployed), {"speak", Thai, "--out", "{out}"}, 1, "refused the text \"" + Thai + "\" without saying why", FailFastSeconds},
	{"SpeakOneOfTwoTextsRefused", SynthesisRefusing(Thai, NoThaiVoice), {"speak", "Hello.", Thai, "--out", "{out}"}, 1, "refused the text \"" + Thai + "\" (invalid text", FailFastSeconds, true},
	{"SpeakMessageNotJson", SessionOpeningWith(TtsStreaming, WebSocketScript::Text("Internal Server Error")), Speak, 1, "sent a message that is not one of the real-time synthesis messages (unreadable message \"Internal Server Error\")", FailFastSeconds},
	{"SpeakLongMessageNotJson", SessionOpeningWith(TtsStreaming, WebSocketScript::Text(std::string(100000, 'x'))), Speak, 1, "not one of the real-time synthesis messages", FailFastSeconds},
	{"SpeakFlooded", SessionOpeningWith(TtsStreaming, WebSocketScript::Flood(JsonShapes::SynthesisAudio(1, std::string(128 * 1024, 'A')), 300)), Speak, 1, "sent more real-time synthesis data than one session may receive (code 1008: more than 33554432 bytes in one session)"},
	{"SpeakJsonOfNoMessage", SessionOpeningWith(TtsStreaming, WebSocketScript::Text(R"({"error":"overloaded"})")), Speak, 1, "not one of the real-time synthesis messages", FailFastSeconds},
	{"ListenMessageNotJson", SessionOpeningWith(AsrStreaming, WebSocketScript::Text("Internal Server Error")), Listen, 1, "not one of the real-time recognition messages", FailFastSeconds},
	{"ListenJsonNotAnObject", SessionOpeningWith(AsrStreaming, WebSocketScript::Text("[1,2,3]")), Listen, 1, "not one of the real-time recognition messages", FailFastSeconds},
	{"NoServer", nullptr, {"punctuate", "hello"}, 3, "start `vocalith-server`, or pass --url"},
	{"UrlNotAnAddress", nullptr, {"--url", "notaurl", "punctuate", "hello"}, 2, "\"notaurl\" is not a server address"},
	{"ProjectWithoutSettings", nullptr, {"--project", "/nonexistent/project", "punctuate", "hello"}, 2, "--project /nonexistent/project holds no Config/DefaultGame.ini"},
	{"UrlOfAnotherScheme", nullptr, {"--url", "ftp://x", "punctuate", "hello"}, 2, "\"ftp://x\" is not a server address"},
	{"UnreadableInput", nullptr, {"recognize", "/nonexistent/speech.wav"}, 2, "Could not read /nonexistent/speech.wav"},
	{"UnknownCommand", nullptr, {"transcribe", "a.wav"}, 2, "Unknown command \"transcribe\""},
	{"MissingOutput", nullptr, {"synthesize", "Hello."}, 2, "needs --out FILE"},
	{"NotANumber", nullptr, {"classify", "{wav}", "--topk", "many"}, 2, "--topk needs a whole number"},
};

class CliFailureTest : public testing::TestWithParam<FFailureCase>
{
};

std::string Substitute(const std::string& InArgument, const std::string& InFolder)
{
	if (InArgument == "{wav}")
	{
		return InFolder + "/silence.wav";
	}
	return InArgument == "{out}" ? InFolder + "/out.wav" : InArgument;
}
} // namespace

TEST_P(CliFailureTest, ExitsWithItsStatusAndOneSentence)
{
	const FFailureCase& Case = GetParam();
	const std::string Folder = MakeTestFolder();
	ASSERT_TRUE(VocalithWire::WriteWavFile(Folder + "/silence.wav", {16000, 1, std::vector<int16_t>(8000, 0)}));

	FTestServer Server;
	std::string URL = "http://127.0.0.1:" + std::to_string(FindClosedPort());
	if (Case.Script)
	{
		Case.Script(Server);
		ASSERT_TRUE(Server.Start());
		URL = Server.GetBaseUrl();
	}
	std::vector<std::string> Arguments = {"--url", URL};
	for (const std::string& Argument : Case.Command)
	{
		Arguments.push_back(Substitute(Argument, Folder));
	}

	const FVocalithRun Run = RunVocalith(Arguments);
	const bool bWroteOutput = std::filesystem::exists(Folder + "/out.wav");
	std::filesystem::remove_all(Folder);

	EXPECT_EQ(Run.ExitCode, Case.ExpectedExit) << Run.Error;
	EXPECT_NE(Run.Error.find(Case.ExpectedMessagePart), std::string::npos) << Run.Error;
	ASSERT_FALSE(Run.Error.empty());
	EXPECT_EQ(Run.Error.find('\n'), Run.Error.size() - 1) << "one line expected: " << Run.Error;
	EXPECT_EQ(Run.Error.rfind(".\n"), Run.Error.size() - 2) << Run.Error;
	EXPECT_EQ(bWroteOutput, Case.bWritesOutput) << "a failed command left its output file, or did not write what it received";
	if (Case.MostSeconds > 0.0)
	{
		EXPECT_LT(Run.Seconds, Case.MostSeconds);
	}
	RecordProperty("Seconds", std::to_string(Run.Seconds));
	EXPECT_EQ(Run.Output.find("inf"), std::string::npos) << Run.Output;
	const std::vector<std::string> Lines = Run.GetOutputLines();
	EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "partial text"), 0) << "a partial text printed as the result: " << Run.Output;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailureTest, testing::ValuesIn(FailureCases), [](const testing::TestParamInfo<FFailureCase>& Info)
	{
		return std::string(Info.param.Name);
	});

// With --json every failed command ends with one object that says how it ended, whether or not a
// request was sent; its description is the error sentence.
TEST(CliJsonFailure, EveryFailureEndsWithAnObjectSayingHowItEnded)
{
	const std::string Closed = "http://127.0.0.1:" + std::to_string(FindClosedPort());
	struct FCase
	{
		std::vector<std::string> Arguments;
		int ExpectedExit;
		std::string ExpectedOutcome;
	};
	const FCase Cases[] = {
		{{"--json", "--url", Closed, "punctuate", "hello"}, 3, "ConnectionFailed"},
		{{"--json", "--url", "notaurl", "punctuate", "hello"}, 2, "NotSent"},
		{{"--json", "--url", Closed, "recognize", "/nonexistent/speech.wav"}, 2, "NotSent"},
		{{"--json", "recognize"}, 2, "NotSent"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Arguments.back());
		const FVocalithRun Run = RunVocalith(Case.Arguments);

		EXPECT_EQ(Run.ExitCode, Case.ExpectedExit) << Run.Error;
		const std::vector<std::string> Lines = Run.GetOutputLines();
		ASSERT_FALSE(Lines.empty()) << Run.Error;
		const std::optional<FWireJson> Failure = FWireJson::Parse(Lines.back());
		ASSERT_TRUE(Failure) << Lines.back();
		EXPECT_EQ(Failure->GetString("Outcome"), Case.ExpectedOutcome);
		EXPECT_EQ("vocalith: " + Failure->GetString("Description") + "\n", Run.Error);
	}
}
