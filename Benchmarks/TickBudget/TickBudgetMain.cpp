// vocalith-tick-budget: the longest single game-thread task while the plug-in works, read from
// the host loop's own statistic, with the game thread's CPU time and context switches in it, so that
// a task that waited for a core tells itself from one that worked. Cases: a streaming recognition session (goal: under 2 ms), and
// within it the ticks once the audio streams; a streaming synthesis session receiving a 200 KB
// audio message (goal for both streaming ticks: under 0.2 ms); the completion of a synthesis
// answer carrying 1 MB, 10 MB and 32 MB of Base64 audio.
#include "GameThread.h"
#include "HostText.h"
#include "PaddleSpeechScripts.h"
#include "TestServer.h"
#include "VirtualMicrophone.h"
#include "VocalithManage.h"
#include "VoiceTestProject.h"

#include "CoreGlobals.h"
#include "HostLoop.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace VocalithTest;

constexpr int Runs = 5;
// The first run of each case also pays for what is made once (sockets, threads, module loads); it is not counted.
constexpr int WarmUpRuns = 1;
constexpr double StepDeadlineSeconds = 30.0;
constexpr double StreamingGoalMilliseconds = 2.0;
constexpr double StreamingTickGoalMilliseconds = 0.2;
constexpr size_t SynthesisMessageBytes = 200 * 1000;

/** One run's longest game-thread task, and the most CPU time any one task of the run took. */
struct FRunFigure
{
	FHostTaskCost Longest;
	double MostCpuSeconds = 0.0;
};

struct FFigures
{
	std::vector<FRunFigure> Runs;

	template<typename FSecondsOf>
	double MedianMilliseconds(FSecondsOf SecondsOf) const
	{
		std::vector<double> Seconds;
		for (const FRunFigure& Run : Runs)
		{
			Seconds.push_back(SecondsOf(Run));
		}
		std::sort(Seconds.begin(), Seconds.end());
		return Seconds[Seconds.size() / 2] * 1000.0;
	}

	double Median() const
	{
		return MedianMilliseconds([](const FRunFigure& Run)
			{
				return Run.Longest.WallSeconds;
			});
	}

	/** The run whose longest task was the longest of all. */
	const FRunFigure& Worst() const
	{
		return *std::max_element(Runs.begin(), Runs.end(), [](const FRunFigure& Left, const FRunFigure& Right)
			{
				return Left.Longest.WallSeconds < Right.Longest.WallSeconds;
			});
	}

	double Max() const
	{
		return Worst().Longest.WallSeconds * 1000.0;
	}
};

/** The longest task since the statistics were reset, and the most CPU time of any task. */
FRunFigure Measured()
{
	return FRunFigure{FHostLoop::Get().GetLongestTask(), FHostLoop::Get().GetMostTaskCpuSeconds()};
}

/** Of two parts of one run, the longer task, and the most CPU time of either. */
FRunFigure Longer(const FRunFigure& First, const FRunFigure& Second)
{
	FRunFigure Figure = First.Longest.WallSeconds >= Second.Longest.WallSeconds ? First : Second;
	Figure.MostCpuSeconds = std::max(First.MostCpuSeconds, Second.MostCpuSeconds);
	return Figure;
}

/**
 * Three seconds of microphone streamed in 2720-byte frames, each answered with the text so far,
 * then "end" and "finished": the whole session, and its ticks from the first answer to the end of the audio.
 */
bool MeasureRecognitionSession(FVocalithManage& Manage, FFigures& OutFigures, FFigures& OutTicks)
{
	bool bComplete = false;
	int Partials = 0;
	Manage.RecognitionStreamingResponseDelegate.BindLambda([&](int32, const FString&, bool bIsComplete)
		{
			bIsComplete ? void(bComplete = true) : void(++Partials);
		});
	const int32 PlayedBefore = VirtualMicrophone::GetCompletedPlaybackCount();
	FHostLoop::Get().ResetStats();
	Manage.StartSpeechRecognitionByStreaming();
	if (!PumpUntil([&]()
			{
				return Partials > 0;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	const FRunFigure Start = Measured();
	FHostLoop::Get().ResetStats();
	if (!PumpUntil([&]()
			{
				return VirtualMicrophone::GetCompletedPlaybackCount() > PlayedBefore;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	PumpFor(0.2);
	OutTicks.Runs.push_back(Measured());
	if (!Manage.EndSpeechRecognitionByStreaming() || !PumpUntil([&]()
			{
				return bComplete;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	OutFigures.Runs.push_back(Longer(Start, Measured()));
	return true;
}

/** A streaming synthesis session whose one text is answered with a 200 KB audio message: every game-thread task from start to "finished". */
bool MeasureSynthesisStream(FVocalithManage& Manage, FFigures& OutFigures)
{
	bool bComplete = false;
	size_t AudioBytes = 0;
	Manage.SynthesisStreamingResponseDelegate.BindLambda([&](int32, const FString& Audio, bool bIsComplete)
		{
			bIsComplete ? void(bComplete = true) : void(AudioBytes += size_t(Audio.Len()));
		});
	FHostLoop::Get().ResetStats();
	Manage.WSSpeechSynthesis(TEXT("a long sentence"));
	Manage.WSStartSpeechSynthesis(0);
	if (!PumpUntil([&]()
			{
				return AudioBytes == SynthesisMessageBytes;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	Manage.WSEndSpeechSynthesis();
	if (!PumpUntil([&]()
			{
				return bComplete;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	OutFigures.Runs.push_back(Measured());
	return true;
}

/** One synthesis request whose answer carries Megabytes of audio; the measure covers sending, every progress event and the completion. */
bool MeasureSynthesisAnswer(FVocalithManage& Manage, FFigures& OutFigures)
{
	bool bAnswered = false;
	Manage.SynthesisResponseDelegate.BindLambda([&](bool, int32, const FPaddleSpeechSynthesisResponse&)
		{
			bAnswered = true;
		});
	FHostLoop::Get().ResetStats();
	Manage.SpeechSynthesis(FPaddleSpeechSynthesisRequest());
	if (!PumpUntil([&]()
			{
				return bAnswered;
			},
			StepDeadlineSeconds))
	{
		return false;
	}
	OutFigures.Runs.push_back(Measured());
	return true;
}

void Print(const char* What, const FFigures& Figures)
{
	std::printf("  %-44s median %7.2f ms, worst %7.2f ms over %zu runs\n", What, Figures.Median(), Figures.Max(), Figures.Runs.size());
	const FRunFigure& Worst = Figures.Worst();
	std::printf("  %-44s CPU median %7.2f ms, worst's CPU %7.2f ms, worst's switches %lld voluntary %lld involuntary; most CPU of one task: median %.2f ms, worst run %.2f ms\n", "",
		Figures.MedianMilliseconds([](const FRunFigure& Run)
			{
				return Run.Longest.CpuSeconds;
			}),
		Worst.Longest.CpuSeconds * 1000.0, static_cast<long long>(Worst.Longest.VoluntarySwitches), static_cast<long long>(Worst.Longest.InvoluntarySwitches), Figures.MedianMilliseconds([](const FRunFigure& Run)
																																								   {
																																									   return Run.MostCpuSeconds;
																																								   }),
		Worst.MostCpuSeconds * 1000.0);
}
} // namespace

int main()
{
	FHostLoop::Initialize();
	GLog->SetStandardErrorEnabled(false);
	FTestProject Project;
	WriteWav(Project.GetFolder() / "microphone.wav", 16000, 1, MakeDistinctSamples(3 * 16000));
	Project.UseVirtualMicrophone("microphone.wav");

	FTestServer Server;
	FRecognitionExchange Recognition;
	Recognition.Partials = {"so", "so far", "so far so", "so far so good"};
	Server.OnWebSocket("/paddlespeech/asr/streaming", PaddleSpeechScript::Recognition(Recognition));
	FSynthesisExchange SynthesisStream;
	SynthesisStream.AudioPieces = {std::string(SynthesisMessageBytes, 'A')};
	Server.OnWebSocket("/paddlespeech/tts/streaming", PaddleSpeechScript::Synthesis(SynthesisStream));
	if (!Server.Start())
	{
		std::fprintf(stderr, "The test server did not start\n");
		return 1;
	}
	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	FVocalithManage* Manage = FVocalithManage::Get();
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));
	Manage->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));

	FFigures Streaming;
	FFigures RecognitionTicks;
	FFigures SynthesisTicks;
	for (int Run = 0; Run < WarmUpRuns + Runs; ++Run)
	{
		if (Run == WarmUpRuns)
		{
			Streaming.Runs.clear();
			RecognitionTicks.Runs.clear();
			SynthesisTicks.Runs.clear();
		}
		if (!MeasureRecognitionSession(*Manage, Streaming, RecognitionTicks))
		{
			std::fprintf(stderr, "A streaming recognition session did not complete\n");
			return 1;
		}
		if (!MeasureSynthesisStream(*Manage, SynthesisTicks))
		{
			std::fprintf(stderr, "A streaming synthesis session did not complete\n");
			return 1;
		}
	}

	std::printf("Longest game-thread task\n");
	Print("streaming recognition session (3 s of audio)", Streaming);
	Print("  its ticks while the audio streams", RecognitionTicks);
	Print("streaming synthesis, 200 KB audio message in", SynthesisTicks);
	for (const int Megabytes : {1, 10, 32})
	{
		FSynthesisResult Result;
		Result.Audio = std::string(size_t(Megabytes) * 1024 * 1024, 'A');
		Server.OnHttp("POST", "/paddlespeech/tts", HttpScript::ReplyJson(200, JsonShapes::SynthesisSuccess(Result)));
		FFigures Synthesis;
		for (int Run = 0; Run < WarmUpRuns + Runs; ++Run)
		{
			if (Run == WarmUpRuns)
			{
				Synthesis.Runs.clear();
			}
			if (!MeasureSynthesisAnswer(*Manage, Synthesis))
			{
				std::fprintf(stderr, "A synthesis answer did not arrive\n");
				return 1;
			}
		}
		const std::string What = "completion of a " + std::to_string(Megabytes) + " MB synthesis answer";
		Print(What.c_str(), Synthesis);
		std::printf("  %-44s %7.2f ms per MB (median)\n", "", Synthesis.Median() / Megabytes);
	}
	const bool bWithinGoal = Streaming.Max() < StreamingGoalMilliseconds;
	std::printf("Streaming goal of %.0f ms: %s\n", StreamingGoalMilliseconds, bWithinGoal ? "met" : "missed");
	const bool bTicksWithinGoal = std::max(RecognitionTicks.Max(), SynthesisTicks.Max()) < StreamingTickGoalMilliseconds;
	std::printf("Streaming tick goal of %.1f ms: %s\n", StreamingTickGoalMilliseconds, bTicksWithinGoal ? "met" : "missed");
	FVocalithManage::Destroy();
	return 0;
}
