// The neural synthesizer beside the classic one, measured in one run on this machine (run under
// `taskset -c 0,1` for two cores):
//  - the first streamed piece of a ten-word sentence over HTTP, synthesis in two worker processes
//    (goal for the neural voice: within 150 ms);
//  - the real-time factor: CPU seconds of this process and of the phonemizer's processes per second
//    of audio, and wall-clock seconds per second of audio (goal for the neural voice: at most 0.2);
//  - the memory a synthesizer holds once loaded: resident memory added by making one;
//  - the round trip: 30 sentences synthesized, converted to 16 kHz and recognized by Whisper (the
//    default model) and by PocketSphinx, with the word error rate of each (goal through Whisper for
//    the neural voice: at most 5 %); the sentences misheard are written to standard error.

#include "AudioResampler.h"
#include "EverydaySentences.h"
#include "HttpClient.h"
#include "LocalSynthesizer.h"
#include "MonoAudio.h"
#include "NeuralRecognizer.h"
#include "NeuralSynthesizer.h"
#include "PocketSphinxRecognizer.h"
#include "SpeechRequests.h"
#include "SpeechServer.h"
#include "SynthesisVoiceChoice.h"
#include "RecognitionModels.h"
#include "TranscriptErrors.h"
#include "VoiceModels.h"

#include <benchmark/benchmark.h>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>

#include <sys/resource.h>

namespace VocalithServer
{
namespace
{
using FClock = std::chrono::steady_clock;

constexpr std::string_view TenWordSentence = "Please tell me the way to the nearest train station.";

enum class EEngine
{
	Classic,
	Neural
};

const char* NameOf(EEngine Engine)
{
	return Engine == EEngine::Classic ? "classic" : "neural";
}

double CpuSecondsWithChildren()
{
	rusage Self{};
	rusage Children{};
	getrusage(RUSAGE_SELF, &Self);
	getrusage(RUSAGE_CHILDREN, &Children);
	const auto ToSeconds = [](const timeval& Time)
	{
		return static_cast<double>(Time.tv_sec) + Time.tv_usec * 1e-6;
	};
	return ToSeconds(Self.ru_utime) + ToSeconds(Self.ru_stime) + ToSeconds(Children.ru_utime) + ToSeconds(Children.ru_stime);
}

double ResidentMegabytes()
{
	std::ifstream Status("/proc/self/status");
	for (std::string Line; std::getline(Status, Line);)
	{
		if (Line.rfind("VmRSS:", 0) == 0)
		{
			return std::stod(Line.substr(6)) / 1024.0;
		}
	}
	return 0.0;
}

std::vector<std::filesystem::path> InstalledDefaultVoice()
{
	const std::filesystem::path ModelDir = GetDefaultModelDir();
	std::string Error;
	if (CheckVoiceModel(ModelDir, DefaultTtsVoice).State != EVoiceModelState::Installed && !FetchVoiceModel(ModelDir, DefaultTtsVoice, Error))
	{
		std::fprintf(stderr, "the default voice is not installed: %s\n", Error.c_str());
		std::exit(1);
	}
	return {GetVoiceFolder(ModelDir, DefaultTtsVoice)};
}

std::unique_ptr<ISpeechSynthesizer> MakeSynthesizer(EEngine Engine)
{
	if (Engine == EEngine::Classic)
	{
		return MakeLocalSynthesizer();
	}
	std::string Error;
	std::unique_ptr<ISpeechSynthesizer> Synthesizer = MakeNeuralSynthesizer(InstalledDefaultVoice(), Error);
	if (!Synthesizer)
	{
		std::fprintf(stderr, "the neural synthesizer did not load: %s\n", Error.c_str());
		std::exit(1);
	}
	return Synthesizer;
}

/** The whole audio of Text at 16 kHz, as the recognizer takes it. */
std::vector<int16_t> SynthesizeAt16k(ISpeechSynthesizer& Synthesizer, std::string_view Text)
{
	std::vector<int16_t> Samples;
	Synthesizer.Synthesize(Text, FSynthesisSettings{}, [&Samples](std::span<const int16_t> Piece)
		{
			Samples.insert(Samples.end(), Piece.begin(), Piece.end());
			return true;
		});
	const int Rate = Synthesizer.GetVoices().front().SampleRate;
	return Rate == 16000 ? Samples : ToPcm16(ResampleAudio(FromPcm16(Samples), Rate, 16000));
}

void RealTimeFactor(benchmark::State& State, EEngine Engine)
{
	const std::unique_ptr<ISpeechSynthesizer> Synthesizer = MakeSynthesizer(Engine);
	const int Rate = Synthesizer->GetVoices().front().SampleRate;
	double CpuSeconds = 0.0;
	double WallSeconds = 0.0;
	double AudioSeconds = 0.0;
	for (auto _ : State)
	{
		size_t Samples = 0;
		const double CpuBefore = CpuSecondsWithChildren();
		const FClock::time_point Started = FClock::now();
		Synthesizer->Synthesize(TenWordSentence, FSynthesisSettings{}, [&Samples](std::span<const int16_t> Piece)
			{
				Samples += Piece.size();
				return true;
			});
		WallSeconds += std::chrono::duration<double>(FClock::now() - Started).count();
		CpuSeconds += CpuSecondsWithChildren() - CpuBefore;
		AudioSeconds += static_cast<double>(Samples) / Rate;
	}
	State.counters["cpu_rtf"] = CpuSeconds / AudioSeconds;
	State.counters["wall_rtf"] = WallSeconds / AudioSeconds;
	State.counters["audio_s"] = AudioSeconds / static_cast<double>(State.iterations());
}

void Memory(benchmark::State& State, EEngine Engine)
{
	for (auto _ : State)
	{
		const double Before = ResidentMegabytes();
		const std::unique_ptr<ISpeechSynthesizer> Synthesizer = MakeSynthesizer(Engine);
		// One synthesis, so that what the first text allocates is counted too.
		SynthesizeAt16k(*Synthesizer, TenWordSentence);
		State.counters["loaded_mb"] = ResidentMegabytes() - Before;
	}
}

void FirstPiece(benchmark::State& State, EEngine Engine)
{
	FSpeechServerOptions Options;
	Options.Port = 0;
	Options.Log = [](std::string_view) {};
	Options.WorkerProgram = VOCALITH_SERVER_PROGRAM;
	Options.SynthesisWorkers = 2;
	Options.Engines = Engine == EEngine::Classic ? EEngineFamily::Classic : EEngineFamily::Neural;
	FSpeechServer Server(Options);
	std::string Error;
	if (!Server.Start(Error))
	{
		State.SkipWithError(Error.c_str());
		return;
	}
	const std::string Body = VocalithWire::MakeSynthesisRequest({.Text = TenWordSentence});
	std::vector<double> Times;
	for (auto _ : State)
	{
		double First = -1.0;
		VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts/streaming", Body, {}, std::chrono::seconds(30), [&First](FClock::duration Elapsed, std::string_view)
			{
				if (First < 0.0)
				{
					First = std::chrono::duration<double>(Elapsed).count();
				}
				return true;
			});
		State.SetIterationTime(First);
		Times.push_back(First);
	}
	std::sort(Times.begin(), Times.end());
	State.counters["median_ms"] = Times[Times.size() / 2] * 1000.0;
}

/** The word errors of every everyday sentence spoken by Synthesizer and heard by Recognizer; misheard ones go to standard error. */
double RoundTripWordErrorPercent(ISpeechSynthesizer& Synthesizer, ISpeechRecognizer& Recognizer, const char* RecognizerName)
{
	size_t Errors = 0;
	size_t Total = 0;
	for (const std::string_view Sentence : EverydaySentences)
	{
		std::promise<std::string> Heard;
		Recognizer.RecognizeInLanguage(SynthesizeAt16k(Synthesizer, Sentence), "en_us", [&Heard](FRecognitionResult Result)
			{
				Heard.set_value(Result.Text.value_or(""));
			});
		const std::string Text = Heard.get_future().get();
		const std::vector<std::string> Reference = VocalithWire::SplitWords(Sentence);
		const size_t SentenceErrors = VocalithWire::CountEdits(Reference, VocalithWire::SplitWords(Text));
		if (SentenceErrors > 0)
		{
			std::fprintf(stderr, "%s heard \"%s\" as \"%s\"\n", RecognizerName, std::string(Sentence).c_str(), Text.c_str());
		}
		Errors += SentenceErrors;
		Total += Reference.size();
	}
	return 100.0 * static_cast<double>(Errors) / static_cast<double>(Total);
}

void RoundTrip(benchmark::State& State, EEngine Engine)
{
	const std::unique_ptr<ISpeechSynthesizer> Synthesizer = MakeSynthesizer(Engine);
	boost::asio::thread_pool Threads(2);
	const std::unique_ptr<ISpeechRecognizer> PocketSphinx = MakePocketSphinxRecognizer(FPocketSphinxSettings{}, Threads.get_executor(), Threads.get_executor());
	FNeuralRecognizerSettings WhisperSettings;
	WhisperSettings.ModelFolder = GetRecognitionModelFolder(GetDefaultModelDir(), DefaultAsrModel);
	std::string Error;
	const std::unique_ptr<ISpeechRecognizer> Whisper = MakeNeuralRecognizer(WhisperSettings, Threads.get_executor(), Threads.get_executor(), Error);
	if (!Whisper)
	{
		State.SkipWithError(Error.c_str());
		return;
	}
	for (auto _ : State)
	{
		State.counters["whisper_wer_percent"] = RoundTripWordErrorPercent(*Synthesizer, *Whisper, "Whisper");
		State.counters["pocketsphinx_wer_percent"] = RoundTripWordErrorPercent(*Synthesizer, *PocketSphinx, "PocketSphinx");
		State.counters["sentences"] = static_cast<double>(std::size(EverydaySentences));
	}
}
} // namespace
} // namespace VocalithServer

int main(int ArgumentCount, char** Arguments)
{
	using namespace VocalithServer;
	benchmark::Initialize(&ArgumentCount, Arguments);
	for (const EEngine Engine : {EEngine::Classic, EEngine::Neural})
	{
		const std::string Name = NameOf(Engine);
		benchmark::RegisterBenchmark(("Synthesis/FirstPiece/" + Name).c_str(), FirstPiece, Engine)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("Synthesis/RealTimeFactor/" + Name).c_str(), RealTimeFactor, Engine)->Iterations(10)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("Synthesis/Memory/" + Name).c_str(), Memory, Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("Synthesis/RoundTrip/" + Name).c_str(), RoundTrip, Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
