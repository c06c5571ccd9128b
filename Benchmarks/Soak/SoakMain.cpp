// vocalith-soak: mixed traffic from the plug-in against a vocalith-server of its own for a
// bounded time, with the memory of both processes watched. Passes when no request failed and,
// between the end of the warm-up and the end, neither the plug-in's live heap nor the server's
// resident memory grew by more than 5 %. Both are read with nothing in flight, and the server
// has loaded every decoder it may keep before the first reading. The plug-in's resident memory
// is shown but not judged: it steps up by the arena and stack of each worker thread the pool
// adds under load, which is the allocator's and not a leak.
#include "SpeechServerProcess.h"
#include "ProcessMemory.h"
#include "SoakTraffic.h"
#include "WavAudio.h"

#include "CoreGlobals.h"
#include "HostLoop.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace
{
constexpr double AllowedGrowth = 0.05;
constexpr double DrainSeconds = 30.0;
constexpr double ReportEverySeconds = 10.0;
// Long enough for work a finished request leaves behind, such as buffers freed on a worker.
constexpr double SettleSeconds = 1.0;

struct FSoakOptions
{
	double Seconds = 120.0;
	double WarmUpSeconds = -1.0;
	int32 RequestsPerOperation = 1;
};

bool ParseOptions(int ArgumentCount, char** Arguments, FSoakOptions& OutOptions)
{
	for (int Index = 1; Index + 1 < ArgumentCount; Index += 2)
	{
		const std::string_view Name = Arguments[Index];
		const double Value = std::atof(Arguments[Index + 1]);
		if (Name == "--seconds" && Value > 0)
		{
			OutOptions.Seconds = Value;
		}
		else if (Name == "--warm-up" && Value > 0)
		{
			OutOptions.WarmUpSeconds = Value;
		}
		else if (Name == "--requests-per-operation" && Value >= 1)
		{
			OutOptions.RequestsPerOperation = int32(Value);
		}
		else
		{
			return false;
		}
	}
	if (ArgumentCount % 2 == 0)
	{
		return false;
	}
	if (OutOptions.WarmUpSeconds < 0)
	{
		OutOptions.WarmUpSeconds = std::min(30.0, OutOptions.Seconds / 4);
	}
	return OutOptions.WarmUpSeconds < OutOptions.Seconds;
}

/** A game project folder whose virtual microphone plays a recording, as the streaming recognition session's source. */
std::filesystem::path MakeProject()
{
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("vocalith-soak-" + std::to_string(::getpid()));
	std::filesystem::create_directories(Folder / "Config");
	std::ofstream(Folder / "Config" / "DefaultEngine.ini") << "[Voice]\nbEnabled=true\nVirtualMicrophoneFile=microphone.wav\n";
	// Two seconds of a quiet ramp: each session listens for one.
	VocalithWire::FWavAudio Ramp{16000, 1, std::vector<int16_t>(32000)};
	for (size_t Index = 0; Index < Ramp.Samples.size(); ++Index)
	{
		Ramp.Samples[Index] = int16_t((Index % 400) * 20 - 4000);
	}
	VocalithWire::WriteWavFile((Folder / "microphone.wav").string(), Ramp);
	::setenv("VOCALITH_PROJECT_DIR", Folder.c_str(), 1);
	FConfigCacheIni::InitializeConfigSystem();
	return Folder;
}

struct FMemoryReading
{
	int64_t SelfResident = 0;
	int64_t ServerResident = 0;
	int64_t SelfLiveHeap = 0;
};

/** Puts back the allocator settings the soak was started with, for the server it starts. */
void RestoreTunables(const std::string& Given)
{
	if (Given.empty())
	{
		::unsetenv("GLIBC_TUNABLES");
	}
	else
	{
		::setenv("GLIBC_TUNABLES", Given.c_str(), 1);
	}
}

/**
 * The allocator's per-thread caches keep freed blocks that it counts as in use, so the live
 * heap read with them on depends on which threads last freed what. The soak runs itself again
 * without them; the server it starts gets the settings the soak was given.
 */
void RunWithoutThreadCaches(char** Arguments)
{
	constexpr const char* Marker = "VOCALITH_SOAK_GIVEN_TUNABLES";
	if (const char* Given = std::getenv(Marker))
	{
		RestoreTunables(Given);
		::unsetenv(Marker);
		return;
	}
	const char* Found = std::getenv("GLIBC_TUNABLES");
	const std::string Given = Found ? Found : "";
	const std::string Tunables = (Given.empty() ? "" : Given + ":") + "glibc.malloc.tcache_count=0";
	::setenv(Marker, Given.c_str(), 1);
	::setenv("GLIBC_TUNABLES", Tunables.c_str(), 1);
	::execv("/proc/self/exe", Arguments);
	// Without the run again the soak still works; its live heap is only less exact.
	RestoreTunables(Given);
	::unsetenv(Marker);
}

double Growth(int64_t Before, int64_t After)
{
	return Before > 0 ? double(After - Before) / double(Before) : 0.0;
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
	FSoakOptions Options;
	if (!ParseOptions(ArgumentCount, Arguments, Options))
	{
		std::fprintf(stderr, "Usage: vocalith-soak [--seconds N] [--warm-up N] [--requests-per-operation N]\n");
		return 2;
	}

	RunWithoutThreadCaches(Arguments);
	FHostLoop::Initialize();
	GLog->SetStandardErrorEnabled(false);
	const std::filesystem::path Project = MakeProject();
	VocalithWire::FSpeechServerProcess Server;
	std::string Error;
	// One decoder for each recognition request in flight and one for the recognition session.
	const int32 ServerDecoders = Options.RequestsPerOperation + 1;
	if (!Server.Start({.Options = {"--max-decoders", std::to_string(ServerDecoders)}, .LogPath = (Project / "vocalith-server.log").string()}, Error))
	{
		std::fprintf(stderr, "%s\n", Error.c_str());
		return 1;
	}
	const std::string ServerFolder = "/proc/" + std::to_string(FindOnlyChild());

	FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
	FVocalithManage* Manage = FVocalithManage::Get();
	const FString Url = FString(UTF8_TO_TCHAR(Server.GetURL().c_str()));
	Manage->SetURL(Url);
	Manage->SetWebSocketURL(Url);
	FSoakTraffic Traffic(*Manage, Url, Options.RequestsPerOperation);
	Traffic.SendRecognitions(ServerDecoders);

	const auto Start = std::chrono::steady_clock::now();
	auto Elapsed = [Start]()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	};
	auto Quiesce = [&]()
	{
		Traffic.Drain();
		return FHostLoop::Get().TickUntil([&]()
			{
				Traffic.Step(Elapsed());
				return Traffic.IsIdle();
			},
			DrainSeconds);
	};
	// The least the plug-in holds while it settles, and what both processes keep resident after.
	auto ReadMemory = [&ServerFolder]()
	{
		int64_t LiveHeap = ReadLiveHeapKiB();
		FHostLoop::Get().TickUntil([&LiveHeap]()
			{
				LiveHeap = std::min(LiveHeap, ReadLiveHeapKiB());
				return false;
			},
			SettleSeconds);
		return FMemoryReading{ReadResidentKiB("/proc/self"), ReadResidentKiB(ServerFolder), LiveHeap};
	};
	FMemoryReading AfterWarmUp;
	bool bDrained = true;
	double NextReport = ReportEverySeconds;
	while (Elapsed() < Options.Seconds)
	{
		FHostLoop::Get().TickUntil([]()
			{
				return false;
			},
			0.01);
		Traffic.Step(Elapsed());
		if (AfterWarmUp.SelfResident == 0 && Elapsed() >= Options.WarmUpSeconds)
		{
			bDrained = Quiesce();
			AfterWarmUp = ReadMemory();
			Traffic.Resume();
		}
		if (Elapsed() >= NextReport)
		{
			std::printf("%5.0f s: plug-in %lld KiB, server %lld KiB, %lld failed\n", Elapsed(), (long long)ReadResidentKiB("/proc/self"), (long long)ReadResidentKiB(ServerFolder), (long long)Traffic.GetFailures());
			std::fflush(stdout);
			NextReport += ReportEverySeconds;
		}
	}
	bDrained = Quiesce() && bDrained;
	const FMemoryReading AtEnd = ReadMemory();

	std::printf("Soak of %.0f s (warm-up %.0f s), %d request(s) in flight per operation\n", Options.Seconds, Options.WarmUpSeconds, Options.RequestsPerOperation);
	for (const FSoakCounts& Counts : Traffic.GetCounts())
	{
		std::printf("  %-22s %8lld sent %8lld succeeded %6lld failed\n", Counts.Name, (long long)Counts.Sent, (long long)Counts.Succeeded, (long long)(Counts.Finished - Counts.Succeeded));
	}
	const double HeapGrowth = Growth(AfterWarmUp.SelfLiveHeap, AtEnd.SelfLiveHeap);
	const double ServerGrowth = Growth(AfterWarmUp.ServerResident, AtEnd.ServerResident);
	std::printf("  live heap, plug-in:       %lld KiB after warm-up, %lld KiB at the end (%+.2f %%)\n", (long long)AfterWarmUp.SelfLiveHeap, (long long)AtEnd.SelfLiveHeap, 100.0 * HeapGrowth);
	std::printf("  resident memory, plug-in: %lld KiB after warm-up, %lld KiB at the end (%+.2f %%, not judged)\n", (long long)AfterWarmUp.SelfResident, (long long)AtEnd.SelfResident, 100.0 * Growth(AfterWarmUp.SelfResident, AtEnd.SelfResident));
	std::printf("  resident memory, server:  %lld KiB after warm-up, %lld KiB at the end (%+.2f %%)\n", (long long)AfterWarmUp.ServerResident, (long long)AtEnd.ServerResident, 100.0 * ServerGrowth);

	std::error_code Ignored;
	std::filesystem::remove_all(Project, Ignored);
	const bool bRead = AfterWarmUp.SelfLiveHeap > 0 && AfterWarmUp.ServerResident > 0;
	const bool bPassed = bDrained && bRead && Traffic.GetFailures() == 0 && HeapGrowth <= AllowedGrowth && ServerGrowth <= AllowedGrowth;
	std::printf("%s\n", bPassed ? "PASSED" : (bDrained ? "FAILED" : "FAILED: requests still in flight when memory was to be read"));
	return bPassed ? 0 : 1;
}
