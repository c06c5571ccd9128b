// The microphone's processing during real-time recognition, with the detector's default settings:
// - BM_PollAnalysis: what voice detection and the level add to one 50 ms poll (800 samples);
// - BM_SessionEndingOnSilence: whole sessions against a scripted server, the virtual microphone
//   playing 1 s of speech and then quiet: the longest game-thread task among the polls (capture,
//   level, detection and frames out), and the time from the end of the speech to the session's end
//   (read from the audio the session sent).
#include "CoreGlobals.h"
#include "GameThread.h"
#include "HostLoop.h"
#include "HostText.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"
#include "PaddleSpeechScripts.h"
#include "TestServer.h"
#include "VirtualMicrophone.h"
#include "VocalithInputLevel.h"
#include "VocalithManage.h"
#include "VocalithSettings.h"
#include "VocalithVoiceActivity.h"
#include "VoiceTestProject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace VocalithTest;

constexpr int SampleRate = 16000;
constexpr int SpeechMilliseconds = 1000;
constexpr int QuietMilliseconds = 2000;

/** Speech-like noise: loud enough to be speech, or quiet enough to be silence, and never exactly zero. */
std::vector<int16_t> MakeNoise(int Milliseconds, int Amplitude, std::mt19937& Random)
{
	std::uniform_int_distribution<int> Sample(1, Amplitude);
	std::vector<int16_t> Samples(size_t(Milliseconds * SampleRate / 1000));
	for (size_t Index = 0; Index < Samples.size(); ++Index)
	{
		Samples[Index] = int16_t(Index % 2 == 0 ? Sample(Random) : -Sample(Random));
	}
	return Samples;
}

void BM_PollAnalysis(benchmark::State& State)
{
	std::mt19937 Random(14);
	const std::vector<int16_t> Poll = MakeNoise(50, 8000, Random);
	FVocalithVoiceActivityDetector Detector(FVocalithVoiceActivitySettings(), SampleRate);
	for (auto _ : State)
	{
		const FVocalithInputLevel Level = FVocalithInputLevel::Measure(Poll.data(), int32(Poll.size()));
		benchmark::DoNotOptimize(Level);
		Detector.Feed(Poll.data(), int32(Poll.size()), 0.05, [](bool bSpeaking)
			{
				benchmark::DoNotOptimize(bSpeaking);
			});
	}
}
BENCHMARK(BM_PollAnalysis)->Unit(benchmark::kMicrosecond);

void BM_SessionEndingOnSilence(benchmark::State& State)
{
	GLog->SetStandardErrorEnabled(false);
	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	FTestProject Project;
	std::mt19937 Random(14);
	std::vector<int16_t> Samples = MakeNoise(SpeechMilliseconds, 8000, Random);
	const std::vector<int16_t> Quiet = MakeNoise(QuietMilliseconds, 60, Random);
	Samples.insert(Samples.end(), Quiet.begin(), Quiet.end());
	WriteWav(Project.GetFolder() / "microphone.wav", SampleRate, 1, Samples);
	Project.UseVirtualMicrophone("microphone.wav");
	FTestServer Server;
	if (!Server.Start())
	{
		State.SkipWithError("the test server did not start");
		return;
	}
	Server.OnWebSocket("/paddlespeech/asr/streaming", PaddleSpeechScript::Recognition({}));

	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	Manage->SetEndRecognitionOnSilence(true);
	// The polls' own cost: from the first poll with audio to the one before the end of speech was found.
	int Levels = 0;
	bool bPolled = false;
	double LongestPollMilliseconds = 0.0;
	const FDelegateHandle LevelBinding = Manage->InputLevelDelegate.AddLambda([&](const FVocalithInputLevel& Level)
		{
			++Levels;
			if (!bPolled && Level.Peak > 0.0f)
			{
				bPolled = true;
				FHostLoop::Get().ResetStats();
			}
		});
	const FDelegateHandle SpeechBinding = Manage->SpeechActivityDelegate.AddLambda([&](bool bSpeaking)
		{
			if (!bSpeaking)
			{
				LongestPollMilliseconds = std::max(LongestPollMilliseconds, FHostLoop::Get().GetLongestTaskSeconds() * 1000.0);
			}
		});
	bool bComplete = false;
	Manage->RecognitionStreamingResponseDelegate.BindLambda([&](int32, const FString&, bool bIsComplete)
		{
			bComplete = bComplete || bIsComplete;
		});
	const double TrailingMilliseconds = GetDefault<UVocalithSettings>()->TrailingSilenceMilliseconds;
	std::vector<double> EndDelays;
	size_t FramesBefore = 0;
	for (auto _ : State)
	{
		bComplete = false;
		bPolled = false;
		FHostLoop::Get().ResetStats();
		Manage->StartSpeechRecognitionByStreaming();
		if (!PumpUntil([&]()
				{
					return bComplete;
				},
				10.0))
		{
			State.SkipWithError("a session did not end by itself");
			break;
		}
		// The session sent the file up to its end, then the silence that pads the last frame.
		std::string Sent;
		const std::vector<FRecordedFrame> Frames = Server.GetFrames();
		for (size_t Index = FramesBefore; Index < Frames.size(); ++Index)
		{
			Sent += Frames[Index].IsBinary() ? Frames[Index].Bytes : std::string();
		}
		const size_t LastAudible = Sent.find_last_not_of('\0');
		const size_t SentSamples = LastAudible == std::string::npos ? 0 : LastAudible / 2 + 1;
		FramesBefore = Frames.size();
		EndDelays.push_back(double(SentSamples) * 1000.0 / SampleRate - SpeechMilliseconds);
	}
	Manage->SetEndRecognitionOnSilence(false);
	Manage->InputLevelDelegate.Remove(LevelBinding);
	Manage->SpeechActivityDelegate.Remove(SpeechBinding);
	Manage->RecognitionStreamingResponseDelegate.Unbind();
	if (EndDelays.empty())
	{
		return;
	}
	std::sort(EndDelays.begin(), EndDelays.end());
	State.counters["TrailingSilenceMs"] = TrailingMilliseconds;
	State.counters["SpeechEndToSessionEndMedianMs"] = EndDelays[EndDelays.size() / 2];
	State.counters["SpeechEndToSessionEndWorstMs"] = EndDelays.back();
	State.counters["LongestPollMs"] = LongestPollMilliseconds;
	State.counters["LevelEventsPerSession"] = double(Levels) / double(EndDelays.size());
}
BENCHMARK(BM_SessionEndingOnSilence)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace
