// Every HTTP operation against answers that never end or outgrow the manager's bound: the request
// is cancelled once its answer passes the bound, ends as a failure that the log names, and the next
// request works; an answer of exactly the bound still arrives.

#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "JsonShapes.h"
#include "LogCapture.h"
#include "TestServer.h"
#include "VocalithManage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
constexpr int32 Bound = 8 * 1024 * 1024;
// The 15-second time limit must never be what ends these requests; sanitizer builds need the room.
constexpr double CompletionDeadlineSeconds = 10.0;
const std::string Marker = "@payload@";

struct FOperation
{
	const char* Name;
	const char* Path;
	std::function<FGuid(FVocalithManage& Manage, const FString& StreamingUrl)> Send;
	/** The answer's body around a payload; streamed synthesis sends the payload alone. */
	std::function<std::string(const std::string& Payload)> Body;
	bool bStreaming = false;
};

const FOperation Operations[] = {
	{"Recognition", "/paddlespeech/asr", [](FVocalithManage& Manage, const FString&)
		{
			return Manage.SpeechRecognition(FPaddleSpeechRecognitionRequest());
		},
		[](const std::string& Payload)
		{
			return JsonShapes::RecognitionSuccess(Payload);
		}},
	{"Synthesis", "/paddlespeech/tts", [](FVocalithManage& Manage, const FString&)
		{
			return Manage.SpeechSynthesis(FPaddleSpeechSynthesisRequest());
		},
		[](const std::string& Payload)
		{
			FSynthesisResult Result;
			Result.Audio = Payload;
			return JsonShapes::SynthesisSuccess(Result);
		}},
	{"Classification", "/paddlespeech/cls", [](FVocalithManage& Manage, const FString&)
		{
			return Manage.SpeechClassification(FPaddleSpeechClassificationRequest());
		},
		[](const std::string& Payload)
		{
			return JsonShapes::ClassificationSuccess(1, {{Payload, 0.9}});
		}},
	{"TextProcessing", "/paddlespeech/text", [](FVocalithManage& Manage, const FString&)
		{
			return Manage.TextProcessing(TEXT("hello there"));
		},
		[](const std::string& Payload)
		{
			return JsonShapes::TextSuccess(Payload);
		}},
	{"StreamingSynthesis", "/paddlespeech/tts/streaming", [](FVocalithManage& Manage, const FString& StreamingUrl)
		{
			return Manage.SpeechSynthesisByStreaming(StreamingUrl, FPaddleSpeechSynthesisStreamingRequest());
		},
		[](const std::string& Payload)
		{
			return Payload;
		},
		true},
};

struct FAnswer
{
	const char* Name;
	/** The body's length (its Content-Length); none for an endless chunked body. */
	std::optional<uint64_t> BodyBytes;
	bool bTooLarge;
};

const FAnswer Answers[] = {
	{"Endless", std::nullopt, true},
	{"TwoHundredMegabytes", uint64_t(200) * 1024 * 1024, true},
	{"TwoGigabytesClaimed", uint64_t(2048) * 1024 * 1024, true},
	{"OneByteOverTheBound", uint64_t(Bound) + 1, true},
	{"ExactlyTheBound", uint64_t(Bound), false},
};

void PrintTo(const FOperation& Operation, std::ostream* Out)
{
	*Out << Operation.Name;
}

void PrintTo(const FAnswer& Answer, std::ostream* Out)
{
	*Out << Answer.Name;
}

FHttpHandler Flooding(const FOperation& Operation, const FAnswer& Answer)
{
	const std::string Around = Operation.Body(Marker);
	const size_t At = Around.find(Marker);
	return HttpScript::Flood(200, Around.substr(0, At), Answer.BodyBytes, Around.substr(At + Marker.size()), Operation.bStreaming ? FHeaders{} : HttpScript::JsonContentType());
}

using FCell = std::tuple<FOperation, FAnswer>;

class FAnswerBoundTest : public testing::TestWithParam<FCell>
{
protected:
	void SetUp() override
	{
		const auto& [Operation, Answer] = GetParam();
		Server.OnHttp("POST", Operation.Path, HttpScript::Sequence({Flooding(Operation, Answer), HttpScript::Reply(200, Operation.Body("hello"))}));
		ASSERT_TRUE(Server.Start());
		Manage = FVocalithManage::Get();
		Manage->SetMaxAnswerBytes(Bound);
		Manage->SetMaxStreamedSynthesisBytes(Bound);
		Manage->SetURL(FromUtf8(Server.GetBaseUrl()));
		auto Count = [this](bool, int32, const auto&)
		{
			++Results;
		};
		Manage->RecognitionResponseDelegate.BindLambda(Count);
		Manage->SynthesisResponseDelegate.BindLambda(Count);
		Manage->ClassificationResponseDelegate.BindLambda(Count);
		Manage->TextProcessingResponseDelegate.BindLambda(Count);
		Manage->HTTPSynthesisStreamingResponseDelegate.BindLambda([this](int32, const FString&, bool bComplete)
			{
				Results += bComplete ? 1 : 0;
			});
		Manage->RequestCompleteDelegate.AddLambda([this](const FVocalithRequestCompletion& Completion)
			{
				Outcomes.push_back(Completion.Outcome);
			});
	}

	void TearDown() override
	{
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	/** Sends the operation and ticks until its completion has been handled. */
	void SendAndComplete()
	{
		Results = 0;
		Outcomes.clear();
		Log.Clear();
		const FGuid RequestID = std::get<0>(GetParam()).Send(*Manage, FromUtf8(Server.GetBaseUrl()));
		ASSERT_TRUE(RequestID.IsValid());
		EXPECT_TRUE(PumpUntil([&]()
			{
				return !Manage->IsValidRequest(RequestID);
			},
			CompletionDeadlineSeconds));
	}

	bool LogNamesTheBound() const
	{
		const std::string Expected = "passed the largest allowed size of " + std::to_string(Bound) + " bytes";
		for (const FCapturedLine& Line : Log.GetLines())
		{
			if (Line.Message.find(Expected) != std::string::npos)
			{
				return Line.Verbosity == ELogVerbosity::Error;
			}
		}
		return false;
	}

	FTestServer Server;
	FVocalithManage* Manage = nullptr;
	FLogCapture Log{"VocalithLog"};
	int Results = 0;
	std::vector<EVocalithOutcome> Outcomes;
};

TEST_P(FAnswerBoundTest, PassingTheBoundFailsTheRequestAndTheNextOneWorks)
{
	const FAnswer& Answer = std::get<1>(GetParam());
	SendAndComplete();
	EXPECT_EQ(Results, Answer.bTooLarge ? 0 : 1);
	EXPECT_EQ(LogNamesTheBound(), Answer.bTooLarge);
	ASSERT_EQ(Outcomes.size(), 1u);
	EXPECT_EQ(Outcomes[0] == EVocalithOutcome::TooLarge, Answer.bTooLarge);

	SendAndComplete();
	EXPECT_EQ(Results, 1);
	EXPECT_FALSE(LogNamesTheBound());
}

INSTANTIATE_TEST_SUITE_P(Hostile, FAnswerBoundTest, testing::Combine(testing::ValuesIn(Operations), testing::ValuesIn(Answers)),
	[](const testing::TestParamInfo<FCell>& Info)
	{
		return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
	});
} // namespace
} // namespace VocalithTest
