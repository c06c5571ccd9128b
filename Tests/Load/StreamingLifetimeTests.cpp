#include "GameThread.h"
#include "HostText.h"
#include "Modules/ModuleManager.h"
#include "PaddleSpeechScripts.h"
#include "ProcessCounts.h"
#include "TestServer.h"
#include "VocalithManage.h"
#include "VocalithSubSystem.h"
#include "VoiceTestProject.h"

#include "Engine/GameInstance.h"

#include <gtest/gtest.h>

namespace VocalithTest
{
namespace
{
constexpr int CycleCount = 200;
constexpr double StepDeadlineSeconds = 20.0;
// Threads and sockets of ended sessions go away shortly after the close, on their own threads.
constexpr double SettleSeconds = 20.0;

/** Calls of one streaming delegate: pieces (complete false) and completions. */
struct FStreamingCounts
{
	int Pieces = 0;
	int Completions = 0;

	void Bind(FPaddleSpeechStreamingResponseDelegate& Delegate)
	{
		Delegate.BindLambda([this](int32, const FString&, bool bComplete)
			{
				++(bComplete ? Completions : Pieces);
			});
	}
};

class FStreamingLifetimeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
		WriteWav(Project.GetFolder() / "microphone.wav", 16000, 1, MakeDistinctSamples(16000));
		Project.UseVirtualMicrophone("microphone.wav");
		FRecognitionExchange Recognition;
		Recognition.Partials = {"hello"};
		Server.OnWebSocket("/paddlespeech/asr/streaming", PaddleSpeechScript::Recognition(Recognition));
		FSynthesisExchange Synthesis;
		Synthesis.AudioPieces = {"AAEAAgAD"};
		Server.OnWebSocket("/paddlespeech/tts/streaming", PaddleSpeechScript::Synthesis(Synthesis));
		ASSERT_TRUE(Server.Start());
		FVocalithManage::Get()->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	}

	/** A game comes up (its subsystem takes the manager's delegates), runs one session of each channel, and shuts down. */
	void RunCycle(int Cycle)
	{
		UGameInstance* GameInstance = NewObject<UGameInstance>();
		GameInstance->Init();
		ASSERT_NE(GameInstance->GetSubsystem<UVocalithSubSystem>(), nullptr);
		FVocalithManage* Manage = FVocalithManage::Get();
		Recognition.Bind(Manage->RecognitionStreamingResponseDelegate);
		Synthesis.Bind(Manage->SynthesisStreamingResponseDelegate);

		const int RecognitionPieces = Recognition.Pieces;
		Manage->StartSpeechRecognitionByStreaming();
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Recognition.Pieces > RecognitionPieces;
			},
			StepDeadlineSeconds))
			<< "cycle " << Cycle;
		ASSERT_TRUE(Manage->EndSpeechRecognitionByStreaming()) << "cycle " << Cycle;
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Recognition.Completions == Cycle + 1;
			},
			StepDeadlineSeconds))
			<< "cycle " << Cycle;

		const int SynthesisPieces = Synthesis.Pieces;
		Manage->WSStartSpeechSynthesis(0);
		Manage->WSSpeechSynthesis(TEXT("one more cycle"));
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Synthesis.Pieces > SynthesisPieces;
			},
			StepDeadlineSeconds))
			<< "cycle " << Cycle;
		Manage->WSEndSpeechSynthesis();
		ASSERT_TRUE(PumpUntil([&]()
			{
				return Synthesis.Completions == Cycle + 1;
			},
			StepDeadlineSeconds))
			<< "cycle " << Cycle;

		GameInstance->Shutdown();
		GameInstance->ConditionalBeginDestroy();
	}

	FTestProject Project;
	FTestServer Server;
	FStreamingCounts Recognition;
	FStreamingCounts Synthesis;
};

TEST_F(FStreamingLifetimeTest, CyclesWithGameInstancesLeaveNoThreadOrSocketBehind)
{
	// The first cycle starts what lives as long as the process: worker pool, socket thread, config.
	RunCycle(0);
	ASSERT_FALSE(HasFatalFailure());
	PumpFor(0.5);
	const int Threads = CountThreads();
	const int Descriptors = CountDescriptors();

	for (int Cycle = 1; Cycle < CycleCount && !HasFatalFailure(); ++Cycle)
	{
		RunCycle(Cycle);
	}
	EXPECT_EQ(Recognition.Completions, CycleCount);
	EXPECT_EQ(Synthesis.Completions, CycleCount);
	EXPECT_TRUE(PumpUntil([&]()
		{
			return CountThreads() <= Threads && CountDescriptors() <= Descriptors;
		},
		SettleSeconds))
		<< CountThreads() << " threads (" << Threads << " after the first cycle), " << CountDescriptors() << " descriptors (" << Descriptors << ")";
	RecordProperty("ThreadsAfterFirstCycle", Threads);
	RecordProperty("ThreadsAtEnd", CountThreads());
	RecordProperty("DescriptorsAfterFirstCycle", Descriptors);
	RecordProperty("DescriptorsAtEnd", CountDescriptors());
}
} // namespace
} // namespace VocalithTest
