#include "Engine/GameInstance.h"
#include "StreamingTestFixture.h"
#include "VirtualMicrophone.h"
#include "VocalithSubSystem.h"

using namespace VocalithTest;

namespace
{
class GameInstanceShutdownTest : public FStreamingTest
{
protected:
	UVocalithSubSystem* StartGame()
	{
		UGameInstance* GameInstance = NewObject<UGameInstance>();
		GameInstance->Init();
		GameInstances.push_back(GameInstance);
		return GameInstance->GetSubsystem<UVocalithSubSystem>();
	}

	void EndGame(UGameInstance* GameInstance)
	{
		GameInstance->Shutdown();
		GameInstance->ConditionalBeginDestroy();
	}

	void TearDown() override
	{
		FVocalithManage::Get()->StopStreamingSessions();
		FStreamingTest::TearDown();
	}

	std::vector<UGameInstance*> GameInstances;
};
} // namespace

TEST_F(GameInstanceShutdownTest, TheInstanceHoldingTheResultsEndsBothSessions)
{
	Server.OnWebSocket(RecognitionPath, RecognitionServer({}));
	Server.OnWebSocket(SynthesisPath, SynthesisServer({}));
	UseMicrophoneSamples(MakeDistinctSamples(16000));
	StartGame();
	UVocalithSubSystem* Playing = StartGame();
	Playing->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	Playing->StartSpeechRecognitionByStreaming();
	Playing->WSStartSpeechSynthesis(0);
	ASSERT_TRUE(PumpUntil([&]()
		{
			return !GetFrames(EFrameKind::Binary).empty() && GetTexts().size() == 2;
		}));
	ASSERT_EQ(VirtualMicrophone::GetCapturingCount(), 1);

	// The earlier game instance no longer receives the results: its end leaves the sessions alone.
	EndGame(GameInstances[0]);
	EXPECT_EQ(VirtualMicrophone::GetCapturingCount(), 1);
	EXPECT_TRUE(FVocalithManage::Get()->RecognitionChannel->IsConnected());
	EXPECT_TRUE(FVocalithManage::Get()->SynthesisChannel->IsConnected());

	EndGame(GameInstances[1]);
	EXPECT_EQ(VirtualMicrophone::GetCapturingCount(), 0);
	EXPECT_FALSE(FVocalithManage::Get()->RecognitionChannel->IsConnected());
	EXPECT_FALSE(FVocalithManage::Get()->SynthesisChannel->IsConnected());
	ASSERT_TRUE(PumpUntilFrames(EFrameKind::Close, 2));
	for (const FRecordedFrame& Close : GetFrames(EFrameKind::Close))
	{
		EXPECT_EQ(Close.CloseCode, 1000);
	}
	// Nothing more goes out once the sessions ended.
	const size_t FramesAfter = Server.GetFrames().size();
	PumpFor(0.2);
	EXPECT_EQ(Server.GetFrames().size(), FramesAfter);
	EXPECT_TRUE(RecognitionResults.empty());
	EXPECT_TRUE(SynthesisResults.empty());
}
