#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "LogCapture.h"
#include "ProcessCounts.h"
#include "RequestGate.h"
#include "TestServer.h"
#include "VocalithManage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
constexpr int RequestCount = 1000;
// Every request holds a socket on both ends, besides what the process has open anyway.
constexpr rlim_t DescriptorsNeeded = 2 * RequestCount + 512;
constexpr double LoadDeadlineSeconds = 120.0;

std::string RequestText(int Index)
{
	return "request " + std::to_string(Index);
}

class FHttpLoadTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_GE(RaiseDescriptorLimit(DescriptorsNeeded), DescriptorsNeeded) << "the hard limit of open files is too low for this test";
		Server.OnHttp("POST", "/paddlespeech/text", Gate.MakeHandler());
		ASSERT_TRUE(Server.Start());
	}

	void TearDown() override
	{
		Gate.Release();
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	/** Ticks until the server holds every request at once. */
	void WaitUntilAllInFlight()
	{
		ASSERT_TRUE(PumpUntil([this]()
			{
				return Gate.GetArrived() >= RequestCount;
			},
			LoadDeadlineSeconds))
			<< Gate.GetArrived() << " requests reached the server";
	}

	FTestServer Server;
	FRequestGate Gate;
};

TEST_F(FHttpLoadTest, ThousandRequestsInFlightCompleteOnceEach)
{
	FLogCapture Log("VocalithLog");
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));
	std::map<std::string, int> Deliveries;
	Manage->TextProcessingResponseDelegate.BindLambda([&Deliveries](bool bSucceeded, int32 Status, const FPaddleSpeechTextProcessingResponse& Response)
		{
			EXPECT_TRUE(bSucceeded);
			EXPECT_EQ(Status, 200);
			++Deliveries[ToUtf8(Response.PuncText)];
		});

	std::vector<FGuid> RequestIDs;
	for (int Index = 0; Index < RequestCount; ++Index)
	{
		RequestIDs.push_back(Manage->TextProcessing(FromUtf8(RequestText(Index))));
		ASSERT_TRUE(RequestIDs.back().IsValid());
	}
	WaitUntilAllInFlight();
	Gate.Release();
	ASSERT_TRUE(PumpUntil([&Log]()
		{
			return Log.GetLines().size() >= size_t(RequestCount);
		},
		LoadDeadlineSeconds));
	PumpFor(0.3);

	ASSERT_EQ(Deliveries.size(), size_t(RequestCount));
	for (int Index = 0; Index < RequestCount; ++Index)
	{
		EXPECT_EQ(Deliveries[RequestText(Index)], 1) << RequestText(Index);
		EXPECT_FALSE(Manage->IsValidRequest(RequestIDs[size_t(Index)]));
	}
	const std::vector<FCapturedLine> Lines = Log.GetLines();
	ASSERT_EQ(Lines.size(), size_t(RequestCount));
	EXPECT_TRUE(std::all_of(Lines.begin(), Lines.end(), [](const FCapturedLine& Line)
		{
			return Line.Message == "[200] success.";
		}));
}

TEST_F(FHttpLoadTest, CancellingHalfCompletesThemDisconnectedAndTheRestNormally)
{
	struct FCompletion
	{
		bool bConnected = false;
		int32 Status = 0;
		std::string Body;
	};
	std::map<FGuid, std::vector<FCompletion>> Completions;
	int CompletionCount = 0;
	VocalithHttp::FHTTPDelegate Callbacks;
	Callbacks.CompleteDelegate.BindLambda([&](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnected)
		{
			FGuid RequestID;
			FGuid::Parse(Request->GetHeader(TEXT("RequestID")), RequestID);
			Completions[RequestID].push_back(FCompletion{bConnected, Response ? Response->GetResponseCode() : 0, Response ? ToUtf8(Response->GetContentAsString()) : std::string()});
			++CompletionCount;
		});
	const TSharedPtr<VocalithHttp::FHTTP, ESPMode::ThreadSafe> Transport = VocalithHttp::FHTTP::CreateHTTPObject(Callbacks);

	const FString Url = FromUtf8(Server.GetBaseUrl() + "/paddlespeech/text");
	std::vector<FGuid> RequestIDs;
	for (int Index = 0; Index < RequestCount; ++Index)
	{
		RequestIDs.push_back(Transport->Request(Url, FromUtf8("{\"text\":\"" + RequestText(Index) + "\"}"), {}, false, VocalithHttp::EHTTPVerbType::POST));
		ASSERT_TRUE(RequestIDs.back().IsValid());
	}
	WaitUntilAllInFlight();
	for (int Index = 0; Index < RequestCount; Index += 2)
	{
		Transport->CancelRequest(RequestIDs[size_t(Index)]);
	}
	Gate.Release();
	ASSERT_TRUE(PumpUntil([&]()
		{
			return CompletionCount >= RequestCount;
		},
		LoadDeadlineSeconds))
		<< CompletionCount << " completions";
	PumpFor(0.3);

	EXPECT_EQ(CompletionCount, RequestCount);
	for (int Index = 0; Index < RequestCount; ++Index)
	{
		const FGuid& RequestID = RequestIDs[size_t(Index)];
		const std::vector<FCompletion>& Calls = Completions[RequestID];
		ASSERT_EQ(Calls.size(), 1u) << RequestText(Index);
		EXPECT_FALSE(Transport->IsValidRequest(RequestID));
		if (Index % 2 == 0)
		{
			EXPECT_FALSE(Calls[0].bConnected) << RequestText(Index);
		}
		else
		{
			EXPECT_TRUE(Calls[0].bConnected) << RequestText(Index);
			EXPECT_EQ(Calls[0].Status, 200);
			EXPECT_NE(Calls[0].Body.find(RequestText(Index)), std::string::npos);
		}
	}
}
} // namespace
} // namespace VocalithTest
