#include "Components/AudioComponent.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameThread.h"
#include "Kismet/GameplayStatics.h"
#include "LipSyncSignals.h"
#include "Misc/Base64.h"
#include "Modules/ModuleManager.h"
#include "PlayedAudio.h"
#include "Sound/SoundWaveProcedural.h"
#include "VocalithLipSync.h"
#include "VocalithLipSyncAnalyzer.h"
#include "VocalithManage.h"
#include "VocalithSoundLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VocalithTest;

namespace
{
/** A lip-sync component registered in InWorld, which then begins play, with no smoothing: each frame shows as it is. */
UVocalithLipSync* MakeUnsmoothedLipSync(UWorld* InWorld)
{
	UVocalithLipSync* LipSync = NewObject<UVocalithLipSync>(InWorld);
	LipSync->AttackSeconds = 0.0f;
	LipSync->ReleaseSeconds = 0.0f;
	LipSync->RegisterComponent();
	InWorld->BeginPlay();
	return LipSync;
}
} // namespace

TEST(LipSyncComponentTests, FollowsASynthesisSoundAsItPlaysAndClosesTheMouthAtItsEnd)
{
	FPlayedAudioProject Project(16000, 1, false);
	std::vector<int16_t> Samples = LipSyncSignals::Silence(16000, 0.1);
	LipSyncSignals::Append(Samples, LipSyncSignals::Vowel(16000, 0.3, 780.0, 1250.0));
	LipSyncSignals::Append(Samples, LipSyncSignals::Silence(16000, 0.1));
	const TArray<uint8> PCM = LipSyncSignals::ToPCM(Samples);
	TArray<FVocalithLipSyncFrame> Frames;
	FString Error;
	ASSERT_TRUE(FVocalithLipSyncAnalyzer::AnalyzePCM(PCM, 16000, Frames, Error));
	TArray<uint8> WAV;
	UVocalithSoundLibrary::PCMToWAV(PCM, 16000, 1, WAV);
	FPaddleSpeechSynthesisResponse Answer;
	Answer.Result.Audio = FBase64::Encode(WAV);
	USoundWaveProcedural* Sound = UVocalithSoundLibrary::CreateSoundFromSynthesis(Answer);
	ASSERT_NE(Sound, nullptr);

	UGameInstance* GameInstance = NewObject<UGameInstance>();
	GameInstance->InitializeStandalone();
	UWorld* World = GameInstance->GetWorld();
	ASSERT_NE(World, nullptr);
	UVocalithLipSync* LipSync = MakeUnsmoothedLipSync(World);
	LipSync->FollowSound(Sound);
	// Not playing yet: the mouth stays shut.
	World->Tick(LEVELTICK_All, 0.01f);
	EXPECT_FALSE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));

	UAudioComponent* Playback = UGameplayStatics::SpawnSound2D(GameInstance, Sound, 1.0f, 1.0f, 0.0f, nullptr, false, false);
	ASSERT_NE(Playback, nullptr);
	std::vector<int> Followed;
	bool bOpened = false;
	ASSERT_TRUE(PumpUntil([&]
		{
			World->Tick(LEVELTICK_All, 0.01f);
			if (LipSync->IsFollowingAudio())
			{
				// Silent frames are alike: each is looked for from the last one found on.
				Followed.push_back(LipSyncSignals::FindFrame(Frames, LipSync->GetVisemeWeights(), Followed.empty() ? 0 : std::max(Followed.back(), 0)));
				bOpened |= LipSync->GetDominantViseme() == TEXT("aa") && LipSync->GetMouthOpen() > 0.3f;
			}
			return !Playback->IsPlaying();
		}));
	// Every tick showed a frame of the sound, in the order they play.
	ASSERT_GT(Followed.size(), 10u);
	for (size_t Index = 0; Index < Followed.size(); ++Index)
	{
		ASSERT_GE(Followed[Index], 0) << Index;
	}
	EXPECT_TRUE(bOpened);
	World->Tick(LEVELTICK_All, 0.01f);
	EXPECT_FALSE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));
	EXPECT_EQ(LipSync->GetMouthOpen(), 0.0f);
	EXPECT_EQ(LipSync->GetCurveValue(TEXT("jawOpen")), 0.0f);
	GameInstance->Shutdown();
}

TEST(LipSyncComponentTests, FollowsTheMicrophoneAsItIsCapturedAndClosesWhenItStops)
{
	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	std::vector<int16_t> Samples = LipSyncSignals::Vowel(16000, 0.3, 780.0, 1250.0);
	LipSyncSignals::Append(Samples, LipSyncSignals::Noise(16000, 0.2, 0.3, true));
	TArray<FVocalithLipSyncFrame> Frames;
	FString Error;
	ASSERT_TRUE(FVocalithLipSyncAnalyzer::AnalyzePCM(LipSyncSignals::ToPCM(Samples), 16000, Frames, Error));

	UWorld* World = UWorld::CreateWorld(EWorldType::Game, false);
	UVocalithLipSync* LipSync = MakeUnsmoothedLipSync(World);
	LipSync->FollowMicrophone();
	// Polls of uneven size, with ticks between them.
	const int Polls[] = {800, 17, 1583, 800, 2, 798, 1600, 400};
	size_t Captured = 0;
	for (int Poll = 0; Captured < Samples.size(); ++Poll)
	{
		const int Count = int(std::min(size_t(Polls[Poll % 8]), Samples.size() - Captured));
		FVocalithManage::Get()->CapturedAudioDelegate.Broadcast(Samples.data() + Captured, Count);
		Captured += size_t(Count);
		World->Tick(LEVELTICK_All, 0.02f);
		const int Frame = int(Captured / 160) - 1;
		if (Frame >= 0 && Frame < Frames.Num())
		{
			ASSERT_TRUE(LipSync->IsFollowingAudio()) << Captured;
			EXPECT_EQ(LipSyncSignals::FindFrame(Frames, LipSync->GetVisemeWeights(), Frame), Frame) << Captured;
		}
	}
	EXPECT_TRUE(LipSync->GetDominantViseme() == TEXT("SS") || LipSync->GetDominantViseme() == TEXT("FF"));
	// The session ended: no more audio comes.
	for (int Tick = 0; Tick < 10; ++Tick)
	{
		World->Tick(LEVELTICK_All, 0.02f);
	}
	EXPECT_FALSE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));
	// Once it stops following, the microphone no longer reaches it.
	LipSync->StopFollowing();
	FVocalithManage::Get()->CapturedAudioDelegate.Broadcast(Samples.data(), 1600);
	World->Tick(LEVELTICK_All, 0.02f);
	EXPECT_FALSE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetMouthOpen(), 0.0f);
	LipSync->ConditionalBeginDestroy();
}

TEST(LipSyncComponentTests, AMicrophoneThatFallsSilentMidSessionClosesTheMouthAndFollowsAgain)
{
	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	const std::vector<int16_t> Samples = LipSyncSignals::Vowel(16000, 0.6, 780.0, 1250.0);
	TArray<FVocalithLipSyncFrame> Frames;
	FString Error;
	ASSERT_TRUE(FVocalithLipSyncAnalyzer::AnalyzePCM(LipSyncSignals::ToPCM(Samples), 16000, Frames, Error));

	UWorld* World = UWorld::CreateWorld(EWorldType::Game, false);
	UVocalithLipSync* LipSync = MakeUnsmoothedLipSync(World);
	LipSync->FollowMicrophone();
	auto Capture = [&](size_t From, size_t Count)
	{
		FVocalithManage::Get()->CapturedAudioDelegate.Broadcast(Samples.data() + From, int32(Count));
		World->Tick(LEVELTICK_All, 0.05f);
	};
	Capture(0, 800);
	Capture(800, 2400);
	ASSERT_TRUE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("aa"));
	// The capture device gives nothing for a while (a driver's hiccup): the mouth closes.
	for (int Tick = 0; Tick < 4; ++Tick)
	{
		World->Tick(LEVELTICK_All, 0.05f);
	}
	EXPECT_FALSE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));
	EXPECT_EQ(LipSync->GetMouthOpen(), 0.0f);
	// Capture comes back, in an uneven piece: the mouth shows its last whole frame again.
	Capture(3200, 1283);
	ASSERT_TRUE(LipSync->IsFollowingAudio());
	EXPECT_EQ(LipSyncSignals::FindFrame(Frames, LipSync->GetVisemeWeights(), (3200 + 1283) / 160 - 1), (3200 + 1283) / 160 - 1);
	LipSync->StopFollowing();
	LipSync->ConditionalBeginDestroy();
}
