// The neural recognizer beside PocketSphinx, on the same audio in the same run:
//   Neural/WordError        word error on Debian's pocketsphinx-testdata recordings (goal <= 8 %)
//   Neural/MandarinCharError character error on Mandarin from eSpeak NG's pinyin voice (goal <= 15 %)
//   Neural/FinalAfterEnd    a 5 s utterance streamed at real time: final text after its end (goal <= 0.5 s)
//   Neural/Concurrent       sessions streaming 5 s at once: the slowest final after its end (goal <= 2 s)
//   Neural/Memory           resident memory of the loaded model and of each open session
// Pin it to two cores (scripts/bench.sh does) for the figures the goals speak of. It measures the
// default model, or the installed one VOCALITH_BENCH_ASR_MODEL names (as whisper-base).
#include "TranscriptErrors.h"
#include "AudioResampler.h"
#include "MonoAudio.h"
#include "NeuralRecognizer.h"
#include "PocketSphinxRecognizer.h"
#include "RecognitionModels.h"
#include "WavAudio.h"

#include <benchmark/benchmark.h>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace
{
using namespace VocalithServer;
using FClock = std::chrono::steady_clock;

constexpr const char* TestData = "/usr/share/pocketsphinx/test/data/";

struct FRecording
{
	std::vector<int16_t> Samples;
	std::string Reference;
};

std::vector<int16_t> ReadWavFile(const std::string& Path)
{
	std::ifstream File(Path, std::ios::binary);
	const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
	std::string Problem;
	const std::optional<VocalithWire::FWavAudio> Wav = VocalithWire::ReadWav(Bytes, Problem);
	return Wav ? ToPcm16(ResampleAudio(FromPcm16(Wav->Samples), Wav->SampleRate, 16000)) : std::vector<int16_t>();
}

/** Every recording of pocketsphinx-testdata that has a transcription: people reading, cards called out. */
std::vector<FRecording> ReadRecordings()
{
	std::vector<FRecording> Recordings;
	const std::pair<const char*, const char*> Sets[] = {{"librivox/transcription", "librivox/"}, {"cards/cards.transcription", "cards/"}};
	for (const auto& [List, Folder] : Sets)
	{
		std::ifstream File(std::string(TestData) + List);
		const std::regex Line(R"(<s>\s*(.*?)\s*</s>\s*\((.+)\))");
		std::string Text;
		while (std::getline(File, Text))
		{
			std::smatch Match;
			if (std::regex_search(Text, Match, Line))
			{
				Recordings.push_back({ReadWavFile(std::string(TestData) + Folder + Match[2].str() + ".wav"), Match[1].str()});
			}
		}
	}
	return Recordings;
}

/** Lower-case words without punctuation, numbers and titles spelt as the references spell them. */
std::vector<std::string> NormalizeWords(const std::string& Text)
{
	static const std::map<std::string, std::string> Spelling = {{"1", "one"}, {"2", "two"}, {"3", "three"}, {"4", "four"}, {"5", "five"}, {"6", "six"}, {"7", "seven"}, {"8", "eight"}, {"9", "nine"}, {"10", "ten"}, {"mr", "mister"}, {"mrs", "missus"}};
	std::vector<std::string> Words = VocalithWire::SplitWords(Text, true);
	for (std::string& Word : Words)
	{
		if (const auto Found = Spelling.find(Word); Found != Spelling.end())
		{
			Word = Found->second;
		}
	}
	return Words;
}

/** The Chinese characters of a UTF-8 text, each as its bytes. */
std::vector<std::string> ChineseCharacters(const std::string& Text)
{
	std::vector<std::string> Characters;
	for (size_t Index = 0; Index + 2 < Text.size();)
	{
		const unsigned char Lead = static_cast<unsigned char>(Text[Index]);
		if (Lead >= 0xE4 && Lead <= 0xE9)
		{
			Characters.push_back(Text.substr(Index, 3));
			Index += 3;
		}
		else
		{
			++Index;
		}
	}
	return Characters;
}

double ResidentMegabytes()
{
	std::ifstream Statm("/proc/self/statm");
	long Pages = 0;
	long Resident = 0;
	Statm >> Pages >> Resident;
	return static_cast<double>(Resident) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

struct FEngines
{
	boost::asio::thread_pool Workers{2};
	std::unique_ptr<ISpeechRecognizer> Neural;
	std::unique_ptr<ISpeechRecognizer> Classic;
	double ModelMegabytes = 0.0;

	static FEngines& Get()
	{
		static FEngines Engines;
		return Engines;
	}

	FEngines()
	{
		const double Before = ResidentMegabytes();
		FNeuralRecognizerSettings Settings;
		const char* Model = std::getenv("VOCALITH_BENCH_ASR_MODEL");
		Settings.ModelFolder = GetRecognitionModelFolder(GetDefaultModelDir(), Model != nullptr && *Model != '\0' ? Model : DefaultAsrModel);
		std::string Error;
		Neural = MakeNeuralRecognizer(Settings, Workers.get_executor(), Workers.get_executor(), Error);
		ModelMegabytes = ResidentMegabytes() - Before;
		Classic = MakePocketSphinxRecognizer(FPocketSphinxSettings(), Workers.get_executor(), Workers.get_executor());
	}
};

std::string Recognize(ISpeechRecognizer& Recognizer, std::vector<int16_t> Samples, std::string_view Language)
{
	std::promise<FRecognitionResult> Result;
	Recognizer.RecognizeInLanguage(std::move(Samples), Language, [&Result](FRecognitionResult Text)
		{
			Result.set_value(std::move(Text));
		});
	return Result.get_future().get().Text.value_or("");
}

std::unique_ptr<IRecognitionStream> OpenStream(ISpeechRecognizer& Recognizer)
{
	std::promise<std::unique_ptr<IRecognitionStream>> Stream;
	Recognizer.OpenStream([&Stream](std::unique_ptr<IRecognitionStream> Opened)
		{
			Stream.set_value(std::move(Opened));
		});
	return Stream.get_future().get();
}

void WordError(benchmark::State& State)
{
	FEngines& Engines = FEngines::Get();
	if (!Engines.Neural)
	{
		State.SkipWithError("the recognition model is not installed: run scripts/setup.sh");
		return;
	}
	const std::vector<FRecording> Recordings = ReadRecordings();
	for (auto _ : State)
	{
		size_t Words = 0;
		size_t NeuralErrors = 0;
		size_t ClassicErrors = 0;
		for (const FRecording& Recording : Recordings)
		{
			const std::vector<std::string> Reference = NormalizeWords(Recording.Reference);
			Words += Reference.size();
			NeuralErrors += VocalithWire::CountEdits(Reference, NormalizeWords(Recognize(*Engines.Neural, Recording.Samples, "en_us")));
			ClassicErrors += VocalithWire::CountEdits(Reference, NormalizeWords(Recognize(*Engines.Classic, Recording.Samples, "en_us")));
		}
		State.counters["recordings"] = static_cast<double>(Recordings.size());
		State.counters["words"] = static_cast<double>(Words);
		State.counters["neural_wer_percent"] = 100.0 * NeuralErrors / std::max<size_t>(1, Words);
		State.counters["classic_wer_percent"] = 100.0 * ClassicErrors / std::max<size_t>(1, Words);
	}
}

std::vector<int16_t> SpeakPinyin(const std::string& Pinyin)
{
	char Path[] = "/tmp/vocalith-bench-pinyin-XXXXXX";
	const int File = mkstemp(Path);
	if (File < 0)
	{
		return {};
	}
	close(File);
	const std::string Command = "espeak-ng -v cmn-latn-pinyin -w " + std::string(Path) + " '" + Pinyin + "'";
	std::vector<int16_t> Samples = std::system(Command.c_str()) == 0 ? ReadWavFile(Path) : std::vector<int16_t>();
	std::remove(Path);
	return Samples;
}

void MandarinCharError(benchmark::State& State)
{
	FEngines& Engines = FEngines::Get();
	if (!Engines.Neural)
	{
		State.SkipWithError("the recognition model is not installed: run scripts/setup.sh");
		return;
	}
	const std::pair<const char*, const char*> Sentences[] = {
		{"今天天气很好", "jin1 tian1 tian1 qi4 hen3 hao3"},
		{"我们去公园散步吧", "wo3 men5 qu4 gong1 yuan2 san4 bu4 ba5"},
		{"你好欢迎来到我们的游戏", "ni3 hao3 huan1 ying2 lai2 dao4 wo3 men5 de5 you2 xi4"},
		{"请打开门", "qing3 da3 kai1 men2"},
		{"我想喝一杯水", "wo3 xiang3 he1 yi4 bei1 shui3"},
		{"这本书很有意思", "zhe4 ben3 shu1 hen3 you3 yi4 si5"},
		{"明天我要去北京", "ming2 tian1 wo3 yao4 qu4 bei3 jing1"},
		{"他是我的朋友", "ta1 shi4 wo3 de5 peng2 you3"},
	};
	for (auto _ : State)
	{
		size_t Characters = 0;
		size_t Errors = 0;
		for (const auto& [Hanzi, Pinyin] : Sentences)
		{
			const std::vector<std::string> Reference = ChineseCharacters(Hanzi);
			Characters += Reference.size();
			Errors += VocalithWire::CountEdits(Reference, ChineseCharacters(Recognize(*Engines.Neural, SpeakPinyin(Pinyin), "zh_cn")));
		}
		State.counters["characters"] = static_cast<double>(Characters);
		State.counters["neural_cer_percent"] = 100.0 * Errors / std::max<size_t>(1, Characters);
	}
}

/** About 5 s of read speech: two recordings of pocketsphinx-testdata, one after the other. */
std::vector<int16_t> FiveSecondUtterance()
{
	std::vector<int16_t> Samples = ReadWavFile(std::string(TestData) + "librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
	const std::vector<int16_t> More = ReadWavFile(std::string(TestData) + "librivox/sense_and_sensibility_01_austen_64kb-0930.wav");
	Samples.insert(Samples.end(), More.begin(), More.end());
	Samples.resize(std::min<size_t>(Samples.size(), 5 * 16000));
	return Samples;
}

struct FStreamTiming
{
	double FinalAfterEnd = 0.0;
	double LongestPartialGap = 0.0;
	double LongestPartialCompute = 0.0;
};

/** Streams Samples at real time in 100 ms frames, asking for partial text after each, as a session does. */
FStreamTiming StreamAtRealTime(ISpeechRecognizer& Recognizer, const std::vector<int16_t>& Samples)
{
	FStreamTiming Timing;
	std::unique_ptr<IRecognitionStream> Stream = OpenStream(Recognizer);
	constexpr size_t FrameSamples = 1600;
	const FClock::time_point Start = FClock::now();
	FClock::time_point LastChange = Start;
	std::string Partial;
	for (size_t Begin = 0; Begin < Samples.size(); Begin += FrameSamples)
	{
		std::this_thread::sleep_until(Start + std::chrono::milliseconds(Begin / 16));
		const FClock::time_point Before = FClock::now();
		Stream->AcceptAudio(std::span(Samples).subspan(Begin, std::min(FrameSamples, Samples.size() - Begin)));
		std::string Now = Stream->GetPartialText();
		const FClock::time_point After = FClock::now();
		Timing.LongestPartialCompute = std::max(Timing.LongestPartialCompute, std::chrono::duration<double>(After - Before).count());
		if (Now != Partial)
		{
			if (!Partial.empty())
			{
				Timing.LongestPartialGap = std::max(Timing.LongestPartialGap, std::chrono::duration<double>(After - LastChange).count());
			}
			Partial = std::move(Now);
			LastChange = After;
		}
	}
	// From the audio's own end: a partial still decoding then is part of the wait for the final text.
	const FClock::time_point End = Start + std::chrono::milliseconds(Samples.size() / 16);
	std::this_thread::sleep_until(End);
	Stream->Finish();
	Timing.FinalAfterEnd = std::chrono::duration<double>(FClock::now() - End).count();
	return Timing;
}

void FinalAfterEnd(benchmark::State& State)
{
	FEngines& Engines = FEngines::Get();
	if (!Engines.Neural)
	{
		State.SkipWithError("the recognition model is not installed: run scripts/setup.sh");
		return;
	}
	const std::vector<int16_t> Samples = FiveSecondUtterance();
	for (auto _ : State)
	{
		const FStreamTiming Neural = StreamAtRealTime(*Engines.Neural, Samples);
		const FStreamTiming Classic = StreamAtRealTime(*Engines.Classic, Samples);
		State.counters["neural_final_after_end_s"] = Neural.FinalAfterEnd;
		State.counters["neural_longest_partial_gap_s"] = Neural.LongestPartialGap;
		State.counters["neural_longest_partial_compute_s"] = Neural.LongestPartialCompute;
		State.counters["classic_final_after_end_s"] = Classic.FinalAfterEnd;
	}
}

void Concurrent(benchmark::State& State)
{
	FEngines& Engines = FEngines::Get();
	if (!Engines.Neural)
	{
		State.SkipWithError("the recognition model is not installed: run scripts/setup.sh");
		return;
	}
	const std::vector<int16_t> Samples = FiveSecondUtterance();
	const int Sessions = static_cast<int>(State.range(0));
	for (auto _ : State)
	{
		std::vector<std::future<FStreamTiming>> Timings;
		for (int Index = 0; Index < Sessions; ++Index)
		{
			Timings.push_back(std::async(std::launch::async, [&]
				{
					return StreamAtRealTime(*Engines.Neural, Samples);
				}));
		}
		double Slowest = 0.0;
		for (std::future<FStreamTiming>& Timing : Timings)
		{
			Slowest = std::max(Slowest, Timing.get().FinalAfterEnd);
		}
		State.counters["slowest_final_after_end_s"] = Slowest;
	}
}

void Memory(benchmark::State& State)
{
	FEngines& Engines = FEngines::Get();
	if (!Engines.Neural)
	{
		State.SkipWithError("the recognition model is not installed: run scripts/setup.sh");
		return;
	}
	const std::vector<int16_t> Samples = FiveSecondUtterance();
	constexpr int Sessions = 10;
	for (auto _ : State)
	{
		const double Before = ResidentMegabytes();
		std::vector<std::unique_ptr<IRecognitionStream>> Streams;
		for (int Index = 0; Index < Sessions; ++Index)
		{
			Streams.push_back(OpenStream(*Engines.Neural));
			Streams.back()->AcceptAudio(Samples);
			Streams.back()->GetPartialText();
		}
		State.counters["model_mb"] = Engines.ModelMegabytes;
		State.counters["per_session_mb"] = (ResidentMegabytes() - Before) / Sessions;
	}
}
} // namespace

BENCHMARK(WordError)->Name("Neural/WordError")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(MandarinCharError)->Name("Neural/MandarinCharError")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FinalAfterEnd)->Name("Neural/FinalAfterEnd")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(Concurrent)->Name("Neural/Concurrent")->Arg(1)->Arg(2)->Arg(4)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(Memory)->Name("Neural/Memory")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
