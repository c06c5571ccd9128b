#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "JsonShapes.h"
#include "Modules/ModuleManager.h"
#include "PaddleSpeechScripts.h"
#include "TestServer.h"
#include "VocalithBPAudioLibrary.h"
#include "VocalithLibrary.h"
#include "VocalithManage.h"
#include "VocalithModule.h"
#include "VoiceTestProject.h"

#include "CoreGlobals.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
using namespace std::chrono_literals;

/** Every line of every category, at every verbosity that reaches the log. */
class FEveryLine final : public FOutputDevice
{
public:
	FEveryLine()
	{
		GLog->AddOutputDevice(this);
	}

	~FEveryLine() override
	{
		GLog->RemoveOutputDevice(this);
	}

	void Serialize(const TCHAR* V, ELogVerbosity::Type, const FName& Category) override
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Lines.push_back(ToUtf8(Category.ToString()) + ": " + ToUtf8(FString(V)));
	}

	std::vector<std::string> GetLines() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Lines;
	}

private:
	mutable std::mutex Mutex;
	std::vector<std::string> Lines;
};

// Secrets that must never show in a log: audio and texts the game sends, and what the server answers.
const std::string RequestAudio = JsonShapes::Base64("request audio that only the server may hear");
const std::string AnswerAudio = JsonShapes::Base64("answer audio that only the game may hear");
const std::string StreamedAudio = JsonShapes::Base64("streamed audio that only the game may hear");
const std::string RequestText = "RequestTextNobodyElseReads";
const std::string AnswerText = "AnswerTextNobodyElseReads";

/** The server's error answer, echoing what it got as some servers do. */
FHttpHandler EchoingError(int Status)
{
	return HttpScript::ReplyJson(Status, "{\"detail\":\"" + AnswerText + " " + AnswerAudio + " " + RequestAudio + "\"}");
}

class FLogSecrecyTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
		VocalithLog.SetVerbosity(ELogVerbosity::VeryVerbose);
		WriteWav(Project.GetFolder() / "microphone.wav", 16000, 1, MakeDistinctSamples(16000));
		Project.UseVirtualMicrophone("microphone.wav");

		FSynthesisResult Synthesis;
		Synthesis.Audio = AnswerAudio;
		Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::Sequence({HttpScript::ReplyJson(200, JsonShapes::RecognitionSuccess(AnswerText)), EchoingError(422)}));
		Server.OnHttp("POST", "/paddlespeech/tts", HttpScript::Sequence({HttpScript::ReplyJson(200, JsonShapes::SynthesisSuccess(Synthesis)), EchoingError(500)}));
		Server.OnHttp("POST", "/paddlespeech/cls", HttpScript::Sequence({HttpScript::ReplyJson(200, JsonShapes::ClassificationSuccess(1, {{AnswerText, 0.5}})), EchoingError(404)}));
		Server.OnHttp("POST", "/paddlespeech/text", HttpScript::Sequence({HttpScript::ReplyJson(200, JsonShapes::TextSuccess(AnswerText)), EchoingError(422)}));
		Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Sequence({HttpScript::Chunked(200, {StreamedAudio, StreamedAudio}, 10ms), EchoingError(500)}));
		FRecognitionExchange Recognition;
		Recognition.Partials = {AnswerText};
		Server.OnWebSocket("/paddlespeech/asr/streaming", PaddleSpeechScript::Recognition(Recognition));
		FSynthesisExchange StreamingSynthesis;
		StreamingSynthesis.AudioPieces = {StreamedAudio};
		Server.OnWebSocket("/paddlespeech/tts/streaming", PaddleSpeechScript::Synthesis(StreamingSynthesis));
		ASSERT_TRUE(Server.Start());
	}

	void TearDown() override
	{
		VocalithLog.SetVerbosity(ELogVerbosity::Log);
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	/** Every HTTP operation twice: answered with success, then with an error that echoes the secrets. */
	void SendEveryOperationTwice(FVocalithManage& Manage)
	{
		FPaddleSpeechRecognitionRequest Recognition;
		Recognition.Audio = FromUtf8(RequestAudio);
		FPaddleSpeechSynthesisRequest Synthesis;
		Synthesis.Text = FromUtf8(RequestText);
		FPaddleSpeechClassificationRequest Classification;
		Classification.Audio = FromUtf8(RequestAudio);
		FPaddleSpeechSynthesisStreamingRequest Streaming;
		Streaming.Text = FromUtf8(RequestText);
		for (int Round = 0; Round < 2; ++Round)
		{
			Manage.SpeechRecognition(Recognition);
			Manage.SpeechSynthesis(Synthesis);
			Manage.SpeechClassification(Classification);
			Manage.TextProcessing(FromUtf8(RequestText));
			Manage.SpeechSynthesisByStreaming(FromUtf8(Server.GetBaseUrl()), Streaming);
		}
	}

	FTestProject Project;
	FTestServer Server;
};

TEST_F(FLogSecrecyTest, NoAudioOrBodyReachesTheLogAtAnyVerbosity)
{
	FEveryLine Log;
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));
	Manage->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	int StatusLines = 0;
	auto CountStatusLines = [&Log, &StatusLines]()
	{
		StatusLines = 0;
		for (const std::string& Line : Log.GetLines())
		{
			StatusLines += Line.rfind("VocalithLog: [", 0) == 0 ? 1 : 0;
		}
		return StatusLines;
	};
	SendEveryOperationTwice(*Manage);
	ASSERT_TRUE(PumpUntil([&]()
		{
			return CountStatusLines() >= 10;
		},
		30.0))
		<< StatusLines << " status lines";

	// One session of each streaming channel, ended once its first piece has arrived.
	struct FSession
	{
		FPaddleSpeechStreamingResponseDelegate FVocalithManage::*Delegate;
		void (*Start)(FVocalithManage& Manage);
		void (*End)(FVocalithManage& Manage);
	};
	const FSession Sessions[] = {
		{&FVocalithManage::RecognitionStreamingResponseDelegate, [](FVocalithManage& M)
			{
				M.StartSpeechRecognitionByStreaming();
			},
			[](FVocalithManage& M)
			{
				M.EndSpeechRecognitionByStreaming();
			}},
		{&FVocalithManage::SynthesisStreamingResponseDelegate, [](FVocalithManage& M)
			{
				M.WSStartSpeechSynthesis(0);
				M.WSSpeechSynthesis(FromUtf8(RequestText));
			},
			[](FVocalithManage& M)
			{
				M.WSEndSpeechSynthesis();
			}},
	};
	for (const FSession& Session : Sessions)
	{
		bool bPiece = false;
		bool bComplete = false;
		(Manage->*Session.Delegate).BindLambda([&](int32, const FString&, bool bIsComplete)
			{
				(bIsComplete ? bComplete : bPiece) = true;
			});
		Session.Start(*Manage);
		ASSERT_TRUE(PumpUntil([&]()
			{
				return bPiece;
			}));
		Session.End(*Manage);
		ASSERT_TRUE(PumpUntil([&]()
			{
				return bComplete;
			}));
		(Manage->*Session.Delegate).Unbind();
	}

	// The file functions with text that is not Base64 and with folders that do not exist.
	const FString Missing = FromUtf8((Project.GetFolder() / "missing" / "audio.wav").string());
	FString Loaded;
	UVocalithLibrary::SaveBase64ToAudioByMemory(FromUtf8("!" + RequestAudio), FromUtf8((Project.GetFolder() / "audio.wav").string()));
	UVocalithLibrary::SaveBase64ToAudioByMemory(FromUtf8(RequestAudio), Missing);
	UVocalithLibrary::LoadAudioToBase64ByLocal(Missing, Loaded);
	UVocalithBPAudioLibrary::HandleBase64AudioToLoacl(FromUtf8("!" + RequestAudio), FromUtf8(Project.GetFolder().string()), TEXT("audio"));
	UVocalithBPAudioLibrary::HandleBase64AudioToLoacl(FromUtf8(RequestAudio), FromUtf8((Project.GetFolder() / "missing").string()), TEXT("audio"));
	UVocalithBPAudioLibrary::LoadLocalAudioToBase64(Missing, Loaded);
	PumpFor(0.3);

	const std::vector<std::string> Lines = Log.GetLines();
	RecordProperty("LogLines", int(Lines.size()));
	for (const std::string& Line : Lines)
	{
		for (const std::string& Secret : {RequestAudio, AnswerAudio, StreamedAudio, RequestText, AnswerText})
		{
			EXPECT_EQ(Line.find(Secret.substr(0, 16)), std::string::npos) << Line;
		}
	}
}
} // namespace
} // namespace VocalithTest
