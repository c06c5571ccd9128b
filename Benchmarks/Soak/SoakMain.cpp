// vocalith-soak: mixed traffic from the plug-in against a vocalith-server of its own for a
// bounded time, with the resident memory of both processes watched. Passes when no request
// failed and neither process grew by more than 5 % after the warm-up.
#include "SpeechServerProcess.h"
#include "ResidentMemory.h"
#include "SoakTraffic.h"
#include "WavAudio.h"

#include "CoreGlobals.h"
#include "HostLoop.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Modules/ModuleManager.h"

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

	FHostLoop::Initialize();
	GLog->SetStandardErrorEnabled(false);
	const std::filesystem::path Project = MakeProject();
	VocalithWire::FSpeechServerProcess Server;
	std::string Error;
	if (!Server.Start({.LogPath = (Project / "vocalith-server.log").string()}, Error))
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

	const auto Start = std::chrono::steady_clock::now();
	auto Elapsed = [Start]()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	};
	int64_t SelfAfterWarmUp = 0;
	int64_t ServerAfterWarmUp = 0;
	double NextReport = ReportEverySeconds;
	while (Elapsed() < Options.Seconds)
	{
		FHostLoop::Get().TickUntil([]()
			{
				return false;
			},
			0.01);
		Traffic.Step(Elapsed());
		if (SelfAfterWarmUp == 0 && Elapsed() >= Options.WarmUpSeconds)
		{
			SelfAfterWarmUp = ReadResidentKiB("/proc/self");
			ServerAfterWarmUp = ReadResidentKiB(ServerFolder);
		}
		if (Elapsed() >= NextReport)
		{
			std::printf("%5.0f s: plug-in %lld KiB, server %lld KiB, %lld failed\n", Elapsed(), (long long)ReadResidentKiB("/proc/self"), (long long)ReadResidentKiB(ServerFolder), (long long)Traffic.GetFailures());
			std::fflush(stdout);
			NextReport += ReportEverySeconds;
		}
	}
	Traffic.Drain();
	const bool bDrained = FHostLoop::Get().TickUntil([&]()
		{
			Traffic.Step(Elapsed());
			return Traffic.IsIdle();
		},
		DrainSeconds);
	const int64_t SelfAtEnd = ReadResidentKiB("/proc/self");
	const int64_t ServerAtEnd = ReadResidentKiB(ServerFolder);

	std::printf("Soak of %.0f s (warm-up %.0f s), %d request(s) in flight per operation\n", Options.Seconds, Options.WarmUpSeconds, Options.RequestsPerOperation);
	for (const FSoakCounts& Counts : Traffic.GetCounts())
	{
		std::printf("  %-22s %8lld sent %8lld succeeded %6lld failed\n", Counts.Name, (long long)Counts.Sent, (long long)Counts.Succeeded, (long long)(Counts.Finished - Counts.Succeeded));
	}
	const double SelfGrowth = Growth(SelfAfterWarmUp, SelfAtEnd);
	const double ServerGrowth = Growth(ServerAfterWarmUp, ServerAtEnd);
	std::printf("  resident memory, plug-in: %lld KiB after warm-up, %lld KiB at the end (%+.2f %%)\n", (long long)SelfAfterWarmUp, (long long)SelfAtEnd, 100.0 * SelfGrowth);
	std::printf("  resident memory, server:  %lld KiB after warm-up, %lld KiB at the end (%+.2f %%)\n", (long long)ServerAfterWarmUp, (long long)ServerAtEnd, 100.0 * ServerGrowth);

	std::error_code Ignored;
	std::filesystem::remove_all(Project, Ignored);
	const bool bPassed = bDrained && Traffic.GetFailures() == 0 && SelfGrowth <= AllowedGrowth && ServerGrowth <= AllowedGrowth && SelfAfterWarmUp > 0 && ServerAfterWarmUp > 0;
	std::printf("%s\n", bPassed ? "PASSED" : (bDrained ? "FAILED" : "FAILED: requests still in flight at the end"));
	return bPassed ? 0 : 1;
}
