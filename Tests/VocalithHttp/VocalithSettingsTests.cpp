#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "HttpScript.h"
#include "JsonShapes.h"
#include "TestServer.h"
#include "UObject/Class.h"
#include "VocalithManage.h"
#include "VocalithSettings.h"
#include "VoiceTestProject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
using namespace std::chrono_literals;

/** A game project whose DefaultGame.ini the settings are read from; the settings and the manager start afresh without it afterwards. */
class FVocalithSettingsTest : public testing::Test
{
protected:
	void TearDown() override
	{
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
		// Back to what the class says, for the tests that follow in this process.
		UVocalithSettings* Settings = GetMutableDefault<UVocalithSettings>();
		const UVocalithSettings* Fresh = NewObject<UVocalithSettings>();
		Settings->ServerURL = Fresh->ServerURL;
		Settings->RecognitionWebSocketURL = Fresh->RecognitionWebSocketURL;
		Settings->SynthesisWebSocketURL = Fresh->SynthesisWebSocketURL;
		Settings->StreamingSynthesisURL = Fresh->StreamingSynthesisURL;
		Settings->RecognitionTimeout = Fresh->RecognitionTimeout;
		Settings->SynthesisTimeout = Fresh->SynthesisTimeout;
		Settings->ClassificationTimeout = Fresh->ClassificationTimeout;
		Settings->TextProcessingTimeout = Fresh->TextProcessingTimeout;
		Settings->StreamingSynthesisTimeout = Fresh->StreamingSynthesisTimeout;
		Settings->DefaultSpeaker = Fresh->DefaultSpeaker;
		Settings->DefaultSampleRate = Fresh->DefaultSampleRate;
		Settings->DefaultLanguage = Fresh->DefaultLanguage;
		Settings->MaxAnswerBytes = Fresh->MaxAnswerBytes;
		Settings->MaxStreamedSynthesisBytes = Fresh->MaxStreamedSynthesisBytes;
	}

	/** Writes the section of the settings with these lines and reloads them. */
	void Configure(const std::string& Lines)
	{
		Project.SetGameConfig("[/Script/Vocalith.VocalithSettings]\n" + Lines);
		GetMutableDefault<UVocalithSettings>()->ReloadConfig();
	}

	FTestProject Project;
};

TEST_F(FVocalithSettingsTest, ComeFromTheProjectsDefaultGameIni)
{
	EXPECT_EQ(GetDefault<UVocalithSettings>()->GetClass()->GetConfigName(), GGameIni);
	Configure("ServerURL=https://speech.example:8443\n"
			  "SynthesisWebSocketURL=wss://speech.example:8092/paddlespeech/tts/streaming\n"
			  "ClassificationTimeout=2.5\n"
			  "DefaultSpeaker=3\n"
			  "DefaultLanguage=en_us\n"
			  "Unknown=ignored\n");

	const UVocalithSettings* Settings = GetDefault<UVocalithSettings>();
	EXPECT_EQ(Settings->ServerURL, TEXT("https://speech.example:8443"));
	EXPECT_EQ(Settings->SynthesisWebSocketURL, TEXT("wss://speech.example:8092/paddlespeech/tts/streaming"));
	EXPECT_FLOAT_EQ(Settings->ClassificationTimeout, 2.5f);
	EXPECT_EQ(Settings->DefaultSpeaker, 3);
	EXPECT_EQ(Settings->DefaultLanguage, TEXT("en_us"));
	// What the file leaves out keeps the class's value.
	EXPECT_TRUE(Settings->RecognitionWebSocketURL.IsEmpty());
	EXPECT_FLOAT_EQ(Settings->SynthesisTimeout, 15.0f);
	EXPECT_EQ(Settings->DefaultSampleRate, 0);
	EXPECT_EQ(Settings->GetContainerName(), FName(TEXT("Project")));
	EXPECT_EQ(Settings->GetCategoryName(), FName(TEXT("Plugins")));
	EXPECT_EQ(Settings->GetSectionName(), FName(TEXT("Vocalith")));
}

TEST_F(FVocalithSettingsTest, TheManagerStartsFromThemAndSetURLOverrides)
{
	FTestServer Configured;
	FTestServer Override;
	Configured.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(200, JsonShapes::TextSuccess("Configured.")));
	Override.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(200, JsonShapes::TextSuccess("Override.")));
	ASSERT_TRUE(Configured.Start());
	ASSERT_TRUE(Override.Start());
	Configure("ServerURL=" + Configured.GetBaseUrl() + "\n");
	FVocalithManage::Destroy();
	FVocalithManage* Manage = FVocalithManage::Get();
	EXPECT_EQ(Manage->URL, FromUtf8(Configured.GetBaseUrl()));

	FString Heard;
	Manage->TextProcessingResponseDelegate.BindLambda([&Heard](bool, int32, const FPaddleSpeechTextProcessingResponse& Response)
		{
			Heard = Response.PuncText;
		});
	Manage->TextProcessing(TEXT("hello"));
	ASSERT_TRUE(PumpUntil([&Heard]
		{
			return !Heard.IsEmpty();
		}));
	EXPECT_EQ(Heard, TEXT("Configured."));

	Heard.Empty();
	Manage->SetURL(FromUtf8(Override.GetBaseUrl()));
	Manage->TextProcessing(TEXT("hello"));
	ASSERT_TRUE(PumpUntil([&Heard]
		{
			return !Heard.IsEmpty();
		}));
	EXPECT_EQ(Heard, TEXT("Override."));
}

TEST_F(FVocalithSettingsTest, TheAnswerBoundsComeFromThem)
{
	FTestServer Server;
	// Each answer passes its own bound only: the streamed one is within the bound of other answers.
	Server.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(200, JsonShapes::TextSuccess(std::string(8192, 'a'))));
	Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Chunked(200, {std::string(2048, 'A')}, 0ms));
	ASSERT_TRUE(Server.Start());
	Configure("MaxAnswerBytes=4096\nMaxStreamedSynthesisBytes=1024\n");
	FVocalithManage::Destroy();
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));

	std::vector<EVocalithOutcome> Outcomes;
	Manage->RequestCompleteDelegate.AddLambda([&Outcomes](const FVocalithRequestCompletion& Completion)
		{
			Outcomes.push_back(Completion.Outcome);
		});
	Manage->TextProcessing(TEXT("hello"));
	Manage->SpeechSynthesisByStreaming(FromUtf8(Server.GetBaseUrl()), FPaddleSpeechSynthesisStreamingRequest());
	ASSERT_TRUE(PumpUntil([&Outcomes]
		{
			return Outcomes.size() == 2;
		}));
	EXPECT_EQ(Outcomes, std::vector<EVocalithOutcome>(2, EVocalithOutcome::TooLarge));
}

TEST_F(FVocalithSettingsTest, EachServiceKeepsItsOwnTimeLimit)
{
	FTestServer Server;
	Server.OnHttpDefault(HttpScript::Stall());
	ASSERT_TRUE(Server.Start());
	Configure("TextProcessingTimeout=0.5\nClassificationTimeout=1.5\n");
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));

	TMap<FGuid, double> EndedAfter;
	const auto Start = std::chrono::steady_clock::now();
	Manage->RequestCompleteDelegate.AddLambda([&EndedAfter, Start](const FVocalithRequestCompletion& Completion)
		{
			EXPECT_EQ(Completion.Outcome, EVocalithOutcome::TimedOut);
			EndedAfter.Add(Completion.RequestID, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
		});
	const FGuid Punctuation = Manage->TextProcessing(TEXT("hello"));
	const FGuid Classification = Manage->SpeechClassification(FPaddleSpeechClassificationRequest());
	ASSERT_TRUE(PumpUntil([&EndedAfter]
		{
			return EndedAfter.Num() == 2;
		},
		10.0));

	EXPECT_GE(EndedAfter[Punctuation], 0.5);
	EXPECT_LT(EndedAfter[Punctuation], 1.5);
	EXPECT_GE(EndedAfter[Classification], 1.5);
}
} // namespace
} // namespace VocalithTest
