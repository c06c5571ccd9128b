#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "JsonShapes.h"
#include "LogCapture.h"
#include "TestServer.h"
#include "UnusedPort.h"
#include "VocalithManage.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
using namespace std::chrono_literals;

// Every request gives up after 15 s; the deadline leaves room for a slow sanitizer build.
constexpr double CompletionDeadlineSeconds = 40.0;
constexpr size_t HugeBodyBytes = 50 * 1024 * 1024;
// A 70-character label is longer than DNS allows, so the resolver fails at once, without asking any server.
const std::string UnknownHostUrl = "http://" + std::string(70, 'a') + ".test:8000";

enum class EOutcome
{
	/** No result delegate fires (no call with complete true for the streamed synthesis). */
	NoResult,
	/** The delegate fires once with (true, 200) and an answer left at its defaults. */
	DefaultAnswer,
	/** The delegate fires once with (true, 200) and the server's answer. */
	ParsedAnswer,
};

/** How one operation is sent and what its successful answer looks like. */
struct FHttpOperation
{
	const char* Name;
	const char* Path;
	std::function<FGuid(FVocalithManage& Manage, const FString& StreamingUrl)> Send;
	/** A successful answer whose payload (transcription, audio, class name, text or streamed body) is Payload. */
	std::function<FHttpHandler(const std::string& Payload)> Answer;
	bool bStreaming = false;
};

/** One misbehaviour of the network or the server, and what the plug-in must make of it. */
struct FHttpFault
{
	const char* Name;
	/** The fault on the server's side; empty when the address itself is the fault. */
	std::function<FHttpHandler(const FHttpOperation& Operation)> Handler;
	/** The base address to use instead of the server's, for address faults. */
	std::string Address;
	EOutcome Outcome;
};

/** What reached the manager's delegates for one request. */
struct FResult
{
	bool bSucceeded = false;
	int32 Status = 0;
	bool bSuccess = false;
	int32 Code = 0;
	size_t PayloadLength = 0;
	bool bComplete = true;
};

FHttpHandler ReplyWithPayload(std::string (*MakeBody)(const std::string&), const std::string& Payload)
{
	return HttpScript::ReplyJson(200, MakeBody(Payload));
}

std::string RecognitionBody(const std::string& Payload)
{
	return JsonShapes::RecognitionSuccess(Payload);
}

std::string SynthesisBody(const std::string& Payload)
{
	FSynthesisResult Result;
	Result.Audio = Payload;
	return JsonShapes::SynthesisSuccess(Result);
}

std::string ClassificationBody(const std::string& Payload)
{
	return JsonShapes::ClassificationSuccess(1, {{Payload, 0.9}});
}

std::string TextBody(const std::string& Payload)
{
	return JsonShapes::TextSuccess(Payload);
}

const FHttpOperation Operations[] = {
	{"Recognition", "/paddlespeech/asr", [](FVocalithManage& Manage, const FString&) { return Manage.SpeechRecognition(FPaddleSpeechRecognitionRequest()); },
		[](const std::string& Payload) { return ReplyWithPayload(RecognitionBody, Payload); }},
	{"Synthesis", "/paddlespeech/tts", [](FVocalithManage& Manage, const FString&) { return Manage.SpeechSynthesis(FPaddleSpeechSynthesisRequest()); },
		[](const std::string& Payload) { return ReplyWithPayload(SynthesisBody, Payload); }},
	{"Classification", "/paddlespeech/cls", [](FVocalithManage& Manage, const FString&) { return Manage.SpeechClassification(FPaddleSpeechClassificationRequest()); },
		[](const std::string& Payload) { return ReplyWithPayload(ClassificationBody, Payload); }},
	{"TextProcessing", "/paddlespeech/text", [](FVocalithManage& Manage, const FString&) { return Manage.TextProcessing(TEXT("hello there")); },
		[](const std::string& Payload) { return ReplyWithPayload(TextBody, Payload); }},
	{"StreamingSynthesis", "/paddlespeech/tts/streaming",
		[](FVocalithManage& Manage, const FString& StreamingUrl) { return Manage.SpeechSynthesisByStreaming(StreamingUrl, FPaddleSpeechSynthesisStreamingRequest()); },
		[](const std::string& Payload)
		{
			const size_t Half = Payload.size() / 2;
			return HttpScript::Chunked(200, {Payload.substr(0, Half), Payload.substr(Half)}, 20ms);
		},
		true},
};

const std::string GoodPayload = "UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAA";

const FHttpFault Faults[] = {
	{"ConnectionRefused", nullptr, "", EOutcome::NoResult},
	{"UnknownHost", nullptr, UnknownHostUrl, EOutcome::NoResult},
	{"StallUntilTheTimeLimit", [](const FHttpOperation&) { return HttpScript::Stall(); }, "", EOutcome::NoResult},
	{"CutMidBody", [](const FHttpOperation&) { return HttpScript::CutMidBody(200, JsonShapes::RecognitionSuccess(GoodPayload), 40); }, "", EOutcome::NoResult},
	{"CutWithoutAnswer", [](const FHttpOperation&) { return HttpScript::CutWithoutAnswer(); }, "", EOutcome::NoResult},
	{"TruncatedJson", [](const FHttpOperation&) { return HttpScript::ReplyJson(200, JsonShapes::RecognitionSuccess(GoodPayload).substr(0, 40)); }, "", EOutcome::DefaultAnswer},
	{"MalformedJson", [](const FHttpOperation&) { return HttpScript::ReplyJson(200, R"({"success":true,"code":200,,"result":{]})"); }, "", EOutcome::DefaultAnswer},
	{"NotJson", [](const FHttpOperation&) { return HttpScript::Reply(200, "<html><body>Bad Gateway</body></html>", {{"Content-Type", "text/html"}}); }, "", EOutcome::DefaultAnswer},
	{"Status404", [](const FHttpOperation&) { return HttpScript::ReplyJson(404, JsonShapes::Detail("Not Found")); }, "", EOutcome::NoResult},
	{"Status422", [](const FHttpOperation&) { return HttpScript::ReplyJson(422, JsonShapes::MissingField("text")); }, "", EOutcome::NoResult},
	{"Status500", [](const FHttpOperation&) { return HttpScript::Reply(500, "Internal Server Error", {{"Content-Type", "text/plain; charset=utf-8"}}); }, "", EOutcome::NoResult},
	{"EmptyBody", [](const FHttpOperation&) { return HttpScript::ReplyJson(200, ""); }, "", EOutcome::DefaultAnswer},
	{"FiftyMegabyteBody", [](const FHttpOperation& Operation) { return Operation.Answer(std::string(HugeBodyBytes, 'A')); }, "", EOutcome::ParsedAnswer},
};

void PrintTo(const FHttpOperation& Operation, std::ostream* Out)
{
	*Out << Operation.Name;
}

void PrintTo(const FHttpFault& Fault, std::ostream* Out)
{
	*Out << Fault.Name;
}

using FCell = std::tuple<FHttpOperation, FHttpFault>;

class FHttpFaultMatrixTest : public testing::TestWithParam<FCell>
{
protected:
	void SetUp() override
	{
		const auto& [Operation, Fault] = GetParam();
		// The first request meets the fault, every later one a good answer.
		std::vector<FHttpHandler> Handlers;
		if (Fault.Handler)
		{
			Handlers.push_back(Fault.Handler(Operation));
		}
		Handlers.push_back(Operation.Answer(GoodPayload));
		Server.OnHttp("POST", Operation.Path, HttpScript::Sequence(std::move(Handlers)));
		ASSERT_TRUE(Server.Start());

		Manage = FVocalithManage::Get();
		// The fifty-megabyte answers are within the bound of every answer, a streamed synthesis's too.
		Manage->SetMaxStreamedSynthesisBytes(Manage->GetMaxAnswerBytes());
		Manage->RecognitionResponseDelegate.BindLambda([this](bool bSucceeded, int32 Status, const FPaddleSpeechRecognitionResponse& Response)
			{ Record(bSucceeded, Status, Response, Response.Result.Transcription); });
		Manage->SynthesisResponseDelegate.BindLambda([this](bool bSucceeded, int32 Status, const FPaddleSpeechSynthesisResponse& Response)
			{ Record(bSucceeded, Status, Response, Response.Result.Audio); });
		Manage->ClassificationResponseDelegate.BindLambda([this](bool bSucceeded, int32 Status, const FPaddleSpeechClassificationResponse& Response)
			{ Record(bSucceeded, Status, Response, Response.Result.Results.Num() > 0 ? Response.Result.Results[0].ClassName : FString()); });
		Manage->TextProcessingResponseDelegate.BindLambda([this](bool bSucceeded, int32 Status, const FPaddleSpeechTextProcessingResponse& Response)
			{ Record(bSucceeded, Status, Response, Response.PuncText); });
		Manage->HTTPSynthesisStreamingResponseDelegate.BindLambda([this](int32 Code, const FString& Content, bool bComplete)
			{
				if (bComplete)
				{
					Results.push_back(FResult{true, Code, true, Code, size_t(Content.Len()), true});
				}
			});
	}

	void TearDown() override
	{
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	void Record(bool bSucceeded, int32 Status, const FPaddleSpeechResponse& Response, const FString& Payload)
	{
		Results.push_back(FResult{bSucceeded, Status, Response.bSuccess, Response.Code, size_t(Payload.Len()), true});
	}

	/** Sends the operation to BaseUrl and ticks until its one log line is written, then a little longer for anything late. */
	void SendAndComplete(const std::string& BaseUrl)
	{
		const FHttpOperation& Operation = std::get<0>(GetParam());
		Results.clear();
		Log.Clear();
		Manage->SetURL(FromUtf8(BaseUrl));
		const FGuid RequestID = Operation.Send(*Manage, FromUtf8(BaseUrl));
		ASSERT_TRUE(RequestID.IsValid());
		ASSERT_TRUE(PumpUntil([this]() { return !Log.GetLines().empty(); }, CompletionDeadlineSeconds));
		PumpFor(0.2);
		EXPECT_FALSE(Manage->IsValidRequest(RequestID));
	}

	/** The one log line of a completion whose envelope code the manager reported. */
	void ExpectLogLine(int32 Code)
	{
		const std::vector<FCapturedLine> Lines = Log.GetLines();
		ASSERT_EQ(Lines.size(), 1u);
		if (Code == 200)
		{
			EXPECT_EQ(Lines[0].Message, "[200] success.");
			EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Log);
		}
		else
		{
			EXPECT_EQ(Lines[0].Message, "[-1] Unable to identify error types.");
			EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Error);
		}
	}

	FTestServer Server;
	FVocalithManage* Manage = nullptr;
	FLogCapture Log{"VocalithLog"};
	std::vector<FResult> Results;
};

TEST_P(FHttpFaultMatrixTest, GivesOneOutcomeAndTheNextRequestWorks)
{
	const auto& [Operation, Fault] = GetParam();
	const FUnusedPort ClosedPort;
	const std::string FaultUrl = !Fault.Handler ? (Fault.Address.empty() ? ClosedPort.GetUrl() : Fault.Address) : Server.GetBaseUrl();
	SendAndComplete(FaultUrl);

	switch (Fault.Outcome)
	{
		case EOutcome::NoResult:
			EXPECT_TRUE(Results.empty());
			ExpectLogLine(-1);
			break;
		case EOutcome::DefaultAnswer:
			ASSERT_EQ(Results.size(), 1u);
			EXPECT_TRUE(Results[0].bSucceeded);
			EXPECT_EQ(Results[0].Status, 200);
			if (!Operation.bStreaming)
			{
				EXPECT_FALSE(Results[0].bSuccess);
				EXPECT_EQ(Results[0].Code, -1);
				EXPECT_EQ(Results[0].PayloadLength, 0u);
			}
			ExpectLogLine(-1);
			break;
		case EOutcome::ParsedAnswer:
			ASSERT_EQ(Results.size(), 1u);
			EXPECT_TRUE(Results[0].bSucceeded);
			EXPECT_EQ(Results[0].Status, 200);
			EXPECT_EQ(Results[0].Code, 200);
			EXPECT_EQ(Results[0].PayloadLength, HugeBodyBytes);
			ExpectLogLine(Operation.bStreaming ? -1 : 200);
			break;
	}

	SendAndComplete(Server.GetBaseUrl());
	ASSERT_EQ(Results.size(), 1u);
	EXPECT_TRUE(Results[0].bSucceeded);
	EXPECT_EQ(Results[0].Code, 200);
	EXPECT_EQ(Results[0].PayloadLength, GoodPayload.size());
	ExpectLogLine(Operation.bStreaming ? -1 : 200);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, FHttpFaultMatrixTest, testing::Combine(testing::ValuesIn(Operations), testing::ValuesIn(Faults)),
	[](const testing::TestParamInfo<FCell>& Info)
	{
		return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
	});
} // namespace
} // namespace VocalithTest
