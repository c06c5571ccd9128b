// What real-time recognition sessions cost vocalith-server, measured on the server program itself
// (a process of its own, on a free port):
//   Memory/Classic, Memory/Neural  resident memory idle, at the peak of N sessions streaming 5 s of
//                                  read speech at once, just after they end, and once the idle
//                                  decoders' timeout has passed; and what each session added
//   Admission/Classic, Admission/Neural  N sessions of 5 s at once: how many get their final text
//                                  within 2 s of their audio's end (the default --realtime-sessions
//                                  is the most that all do on two cores)
// Pin it to two cores (taskset -c 2,3) for the admission figures; memory does not depend on it.
// Neural cases need the recognition model scripts/setup.sh installs (whisper-tiny).
#include "ProcessMemory.h"
#include "RealtimeSessionRun.h"
#include "SpeechServerProcess.h"
#include "WavAudio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace
{
using namespace VocalithServer;

constexpr double FinalTextMarginSeconds = 2.0;
/** The idle decoders' timeout the runs give the server: longer than sessions that end together take to, shorter than the default, so that "after idle" comes soon. */
constexpr int IdleDecoderTimeoutSeconds = 10;

std::vector<int16_t> ReadTestdataReading(const std::string& Name)
{
	std::ifstream File("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-" + Name + ".wav", std::ios::binary);
	const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
	std::string Problem;
	const std::optional<VocalithWire::FWavAudio> Wav = VocalithWire::ReadWav(Bytes, Problem);
	return Wav && Wav->SampleRate == 16000 ? Wav->Samples : std::vector<int16_t>();
}

/** About 5 s of read speech: two recordings of pocketsphinx-testdata, one after the other, in the plug-in's frames. */
const std::vector<std::vector<uint8_t>>& GetFiveSecondFrames()
{
	static const std::vector<std::vector<uint8_t>> Frames = []
	{
		std::vector<int16_t> Samples = ReadTestdataReading("0880");
		const std::vector<int16_t> More = ReadTestdataReading("0930");
		Samples.insert(Samples.end(), More.begin(), More.end());
		Samples.resize(std::min<size_t>(Samples.size(), 5 * 16000));
		return MakeSessionFrames(Samples);
	}();
	return Frames;
}

enum class EEngines
{
	Classic,
	Neural
};

/** A server program with room for Sessions real-time sessions, the engines asked for and Options; the process folder of /proc is OutProcessFolder. */
bool StartServer(VocalithWire::FSpeechServerProcess& Server, EEngines Engines, int Sessions, std::vector<std::string> Options, std::string& OutProcessFolder, std::string& OutError)
{
	// All the sessions come from one address.
	Options.insert(Options.end(), {"--realtime-sessions", std::to_string(Sessions), "--max-sessions-per-peer", std::to_string(std::max(Sessions, 16))});
	if (Engines == EEngines::Classic)
	{
		Options.insert(Options.end(), {"--engines", "classic"});
	}
	else
	{
		Options.insert(Options.end(), {"--engines", "neural", "--asr-model", "whisper-tiny"});
	}
	if (!Server.Start({.Options = Options, .LogPath = "/dev/null", .ReadyTimeout = std::chrono::seconds(120)}, OutError))
	{
		return false;
	}
	OutProcessFolder = "/proc/" + std::to_string(FindOnlyChild());
	return true;
}

/** CPU time a process has used, user and system, in seconds (fields 14 and 15 of /proc/<pid>/stat); 0 when it cannot be read. */
double ReadCpuSeconds(const std::string& ProcessFolder)
{
	std::ifstream Stat(ProcessFolder + "/stat");
	std::string Line;
	std::getline(Stat, Line);
	// The command's name, in parentheses, may hold spaces: fields are counted after it.
	const size_t NameEnd = Line.rfind(')');
	if (NameEnd == std::string::npos)
	{
		return 0.0;
	}
	std::istringstream Fields(Line.substr(NameEnd + 2));
	// The state, then ten more fields before utime.
	std::string Field;
	for (int Skipped = 0; Skipped < 11; ++Skipped)
	{
		Fields >> Field;
	}
	long long User = 0;
	long long System = 0;
	Fields >> User >> System;
	return static_cast<double>(User + System) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Megabytes(int64_t KiB)
{
	return static_cast<double>(KiB) / 1024.0;
}

/** The highest resident memory of a process while it runs, sampled every 20 ms. */
class FPeakMemory
{
public:
	explicit FPeakMemory(std::string InProcessFolder)
		: ProcessFolder(std::move(InProcessFolder)), Sampler([this]
														 {
															 while (!bDone)
															 {
																 Peak = std::max<int64_t>(Peak, ReadResidentKiB(ProcessFolder));
																 std::this_thread::sleep_for(std::chrono::milliseconds(20));
															 }
														 })
	{
	}
	~FPeakMemory() { Stop(); }

	int64_t Stop()
	{
		bDone = true;
		if (Sampler.joinable())
		{
			Sampler.join();
		}
		return Peak;
	}

private:
	std::string ProcessFolder;
	std::atomic<bool> bDone = false;
	std::atomic<int64_t> Peak = 0;
	std::thread Sampler;
};

void Memory(benchmark::State& State, EEngines Engines)
{
	const int Sessions = static_cast<int>(State.range(0));
	const std::vector<std::vector<uint8_t>>& Frames = GetFiveSecondFrames();
	for (auto _ : State)
	{
		VocalithWire::FSpeechServerProcess Server;
		std::string ProcessFolder;
		std::string Error;
		if (!StartServer(Server, Engines, Sessions, {"--idle-decoder-timeout", std::to_string(IdleDecoderTimeoutSeconds)}, ProcessFolder, Error))
		{
			State.SkipWithError(Error.c_str());
			return;
		}
		std::this_thread::sleep_for(std::chrono::seconds(1));
		const int64_t Idle = ReadResidentKiB(ProcessFolder);
		FPeakMemory Peak(ProcessFolder);
		int Complete = 0;
		for (const std::optional<FSessionTimes>& Times : RunSessionsAtOnce(Server.GetPort(), Sessions, Frames))
		{
			Complete += Times ? 1 : 0;
		}
		const int64_t Busiest = Peak.Stop();
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		const int64_t AfterEnd = ReadResidentKiB(ProcessFolder);
		std::this_thread::sleep_for(std::chrono::seconds(IdleDecoderTimeoutSeconds + 1));
		const int64_t AfterIdle = ReadResidentKiB(ProcessFolder);
		State.counters["complete"] = Complete;
		State.counters["idle_mb"] = Megabytes(Idle);
		State.counters["peak_mb"] = Megabytes(Busiest);
		State.counters["per_session_mb"] = Megabytes(Busiest - Idle) / Sessions;
		State.counters["after_end_mb"] = Megabytes(AfterEnd);
		State.counters["after_idle_timeout_mb"] = Megabytes(AfterIdle);
	}
}

void Admission(benchmark::State& State, EEngines Engines)
{
	const int Sessions = static_cast<int>(State.range(0));
	const std::vector<std::vector<uint8_t>>& Frames = GetFiveSecondFrames();
	for (auto _ : State)
	{
		VocalithWire::FSpeechServerProcess Server;
		std::string ProcessFolder;
		std::string Error;
		if (!StartServer(Server, Engines, Sessions, {}, ProcessFolder, Error))
		{
			State.SkipWithError(Error.c_str());
			return;
		}
		int Complete = 0;
		int InTime = 0;
		double Slowest = 0.0;
		const double CpuBefore = ReadCpuSeconds(ProcessFolder);
		for (const std::optional<FSessionTimes>& Times : RunSessionsAtOnce(Server.GetPort(), Sessions, Frames))
		{
			Complete += Times ? 1 : 0;
			InTime += Times && Times->FinalAfterEnd <= FinalTextMarginSeconds ? 1 : 0;
			Slowest = std::max(Slowest, Times ? Times->FinalAfterEnd : 0.0);
		}
		// What the machine's other work does not change: the server's CPU time for each second of a session's audio.
		const double AudioSeconds = static_cast<double>(Frames.size()) * 1360.0 / 16000.0;
		State.counters["cpu_s_per_audio_s"] = (ReadCpuSeconds(ProcessFolder) - CpuBefore) / (Sessions * AudioSeconds);
		State.counters["complete"] = Complete;
		State.counters["final_within_2s"] = InTime;
		State.counters["slowest_final_after_end_s"] = Slowest;
	}
}
} // namespace

BENCHMARK_CAPTURE(Memory, Classic, EEngines::Classic)->Name("Memory/Classic")->Arg(1)->Arg(5)->Arg(20)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Memory, Neural, EEngines::Neural)->Name("Memory/Neural")->Arg(1)->Arg(5)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Admission, Classic, EEngines::Classic)->Name("Admission/Classic")->DenseRange(2, 16, 2)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Admission, Neural, EEngines::Neural)->Name("Admission/Neural")->DenseRange(1, 4, 1)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
