// How long after the render thread renders a sound's first audible sample a UVocalithLipSync on the
// game thread shows a mouth that is not shut: the host's audio device renders in real time (to a
// file) and the world ticks at 60 Hz, as a game's frame loop would. Each trial plays 200 ms of
// silence and then a vowel, starting at a different point of the tick, and takes the time of the
// first tick whose weights are not silence less FHostAudioStats::FirstAudibleSeconds.

#include "Components/AudioComponent.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HostLoop.h"
#include "Kismet/GameplayStatics.h"
#include "LipSyncSignals.h"
#include "Misc/Base64.h"
#include "PlayedAudio.h"
#include "Sound/SoundWaveProcedural.h"
#include "VocalithLipSync.h"
#include "VocalithSoundLibrary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace VocalithTest;

int main()
{
	constexpr double TickSeconds = 1.0 / 60.0;
	constexpr int Trials = 30;
	FPlayedAudioProject Project(48000, 2, false);
	std::vector<int16_t> Samples = LipSyncSignals::Silence(16000, 0.2);
	LipSyncSignals::Append(Samples, LipSyncSignals::Vowel(16000, 0.3, 780.0, 1250.0));
	TArray<uint8> WAV;
	UVocalithSoundLibrary::PCMToWAV(LipSyncSignals::ToPCM(Samples), 16000, 1, WAV);
	FPaddleSpeechSynthesisResponse Answer;
	Answer.Result.Audio = FBase64::Encode(WAV);

	UGameInstance* GameInstance = NewObject<UGameInstance>();
	GameInstance->InitializeStandalone();
	UWorld* World = GameInstance->GetWorld();
	UVocalithLipSync* LipSync = NewObject<UVocalithLipSync>(World);
	LipSync->AttackSeconds = 0.0f;
	LipSync->ReleaseSeconds = 0.0f;
	LipSync->RegisterComponent();
	World->BeginPlay();

	std::vector<double> Latencies;
	for (int Trial = 0; Trial < Trials; ++Trial)
	{
		USoundWaveProcedural* Sound = UVocalithSoundLibrary::CreateSoundFromSynthesis(Answer);
		LipSync->FollowSound(Sound);
		// A different phase of the tick against the render thread's blocks each time.
		FPlatformProcess::Sleep(float(TickSeconds * Trial / Trials));
		UAudioComponent* Playback = UGameplayStatics::SpawnSound2D(GameInstance, Sound, 1.0f, 1.0f, 0.0f, nullptr, false, false);
		double NextTick = FPlatformTime::Seconds();
		double ShownSeconds = 0.0;
		while (Playback && Playback->IsPlaying())
		{
			NextTick += TickSeconds;
			FPlatformProcess::Sleep(float(std::max(0.0, NextTick - FPlatformTime::Seconds())));
			FHostLoop::Get().Tick();
			World->Tick(LEVELTICK_All, float(TickSeconds));
			if (ShownSeconds == 0.0 && LipSync->GetDominantViseme() != TEXT("sil"))
			{
				ShownSeconds = FPlatformTime::Seconds();
			}
		}
		FHostAudioDevice::Get().WaitUntilClosed(10.0);
		const double RenderedSeconds = FHostAudioDevice::Get().GetStats().FirstAudibleSeconds;
		if (ShownSeconds == 0.0 || RenderedSeconds == 0.0)
		{
			std::fprintf(stderr, "trial %d: the vowel was not %s\n", Trial, RenderedSeconds == 0.0 ? "rendered" : "shown");
			return 1;
		}
		Latencies.push_back(1000.0 * (ShownSeconds - RenderedSeconds));
	}
	std::sort(Latencies.begin(), Latencies.end());
	std::printf("Lip sync latency, sample rendered to weights shown on the game thread (%d trials, 60 Hz ticks; goal <= one tick + 10 ms = %.1f ms)\n", Trials, 1000.0 * TickSeconds + 10.0);
	std::printf("median %.1f ms, 90th percentile %.1f ms, worst %.1f ms, best %.1f ms\n", Latencies[Latencies.size() / 2], Latencies[Latencies.size() * 9 / 10], Latencies.back(), Latencies.front());
	GameInstance->Shutdown();
	return 0;
}
