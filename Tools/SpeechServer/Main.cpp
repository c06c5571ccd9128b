#include "SpeechServer.h"
#include "SynthesisWorker.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <pthread.h>

namespace
{
constexpr const char* Usage =
	"Usage: vocalith-server [options]\n"
	"  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
	"  --port PORT             port to listen on, 0 picks a free one (default 8000)\n"
	"  --save-dir FOLDER       let synthesis requests save audio files in FOLDER (default: never save)\n"
	"  --io-threads N          threads for network I/O (default 2)\n"
	"  --speech-threads N      threads for speech work (default: one per core, 2 to 8)\n"
	"  --realtime-sessions N   real-time recognition streams served at once, one more is refused\n"
	"                          (default: 5 per core, the measured pace of two cores)\n"
	"  --max-decoders N        recognition decoders kept at most, about 90 MB each\n"
	"                          (default: one per real-time session and two for requests)\n"
	"  --stream-stall-timeout SECONDS  end a recognition stream whose audio falls this far\n"
	"                          behind the clock (default 10)\n"
	"  --head-timeout SECONDS  time for a request head to arrive (default 5)\n"
	"  --max-sessions N        WebSocket sessions open at once (default 64)\n"
	"  --max-body-bytes N      largest HTTP request body (default 16777216)\n"
	"  --synthesis-workers N   synthesis worker processes (default: one per core, 2 to 8)\n"
	"  --synthesis-timeout SECONDS  longest one synthesis may run (default 30)\n"
	"  --max-synthesis-seconds SECONDS  longest audio one synthesis may produce (default 60)\n"
	"  --idle-timeout SECONDS  close connections silent for this long (default 30)\n"
	"  --help                  show this text\n";

bool ParseNumber(std::string_view Text, long long Min, long long Max, long long& OutValue)
{
	char* End = nullptr;
	const std::string Copy(Text);
	const long long Value = std::strtoll(Copy.c_str(), &End, 10);
	if (Copy.empty() || *End != '\0' || Value < Min || Value > Max)
	{
		return false;
	}
	OutValue = Value;
	return true;
}

bool ParseArguments(int ArgumentCount, char** Arguments, VocalithServer::FSpeechServerOptions& OutOptions, std::string& OutError)
{
	for (int Index = 1; Index < ArgumentCount; ++Index)
	{
		const std::string_view Name = Arguments[Index];
		if (Name == "--help" || Name == "-h")
		{
			std::fputs(Usage, stdout);
			std::exit(0);
		}
		if (Index + 1 >= ArgumentCount)
		{
			OutError = "missing value for " + std::string(Name);
			return false;
		}
		const std::string_view Value = Arguments[++Index];
		long long Number = 0;
		auto Numeric = [&](long long Min, long long Max)
		{
			if (!ParseNumber(Value, Min, Max, Number))
			{
				OutError = "invalid value for " + std::string(Name) + ": " + std::string(Value);
				return false;
			}
			return true;
		};
		if (Name == "--host")
		{
			OutOptions.Host = Value;
		}
		else if (Name == "--save-dir")
		{
			OutOptions.SaveFolder = std::string(Value);
		}
		else if (Name == "--port" && Numeric(0, 65535))
		{
			OutOptions.Port = static_cast<uint16_t>(Number);
		}
		else if (Name == "--io-threads" && Numeric(1, 64))
		{
			OutOptions.IoThreads = static_cast<int>(Number);
		}
		else if (Name == "--speech-threads" && Numeric(1, 256))
		{
			OutOptions.SpeechThreads = static_cast<int>(Number);
		}
		else if (Name == "--max-decoders" && Numeric(1, 256))
		{
			OutOptions.MaxDecoders = static_cast<int>(Number);
		}
		else if (Name == "--realtime-sessions" && Numeric(1, 10000))
		{
			OutOptions.RealtimeSessions = static_cast<int>(Number);
		}
		else if (Name == "--stream-stall-timeout" && Numeric(1, 86400))
		{
			OutOptions.StreamStallTimeout = std::chrono::seconds(Number);
		}
		else if (Name == "--head-timeout" && Numeric(1, 3600))
		{
			OutOptions.HeadTimeout = std::chrono::seconds(Number);
		}
		else if (Name == "--max-sessions" && Numeric(1, 100000))
		{
			OutOptions.MaxSessions = static_cast<int>(Number);
		}
		else if (Name == "--max-body-bytes" && Numeric(1024, 1LL << 31))
		{
			OutOptions.MaxBodyBytes = static_cast<size_t>(Number);
		}
		else if (Name == "--synthesis-workers" && Numeric(1, 64))
		{
			OutOptions.SynthesisWorkers = static_cast<int>(Number);
		}
		else if (Name == "--synthesis-timeout" && Numeric(1, 86400))
		{
			OutOptions.SynthesisTimeout = std::chrono::seconds(Number);
		}
		else if (Name == "--max-synthesis-seconds" && Numeric(1, 3600))
		{
			OutOptions.MaxSynthesisSeconds = static_cast<double>(Number);
		}
		else if (Name == "--idle-timeout" && Numeric(1, 86400))
		{
			OutOptions.IdleTimeout = std::chrono::seconds(Number);
		}
		else if (OutError.empty())
		{
			OutError = "unknown option " + std::string(Name);
			return false;
		}
		if (!OutError.empty())
		{
			return false;
		}
	}
	return true;
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
	if (ArgumentCount == 3 && Arguments[1] == VocalithServer::SynthesisWorkerOption)
	{
		return VocalithServer::RunSynthesisWorker(std::atoi(Arguments[2]));
	}
	VocalithServer::FSpeechServerOptions Options;
	// Workers are this same program, started again in their own mode.
	std::error_code Ignored;
	Options.WorkerProgram = std::filesystem::read_symlink("/proc/self/exe", Ignored);
	std::string Error;
	if (!ParseArguments(ArgumentCount, Arguments, Options, Error))
	{
		std::fprintf(stderr, "vocalith-server: %s\n%s", Error.c_str(), Usage);
		return 2;
	}
	// Blocked before any thread starts, so that every thread inherits the mask and the
	// signals reach only the sigwait below.
	sigset_t StopSignals;
	sigemptyset(&StopSignals);
	sigaddset(&StopSignals, SIGINT);
	sigaddset(&StopSignals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &StopSignals, nullptr);
	std::signal(SIGPIPE, SIG_IGN);

	VocalithServer::FSpeechServer Server(std::move(Options));
	if (!Server.Start(Error))
	{
		std::fprintf(stderr, "vocalith-server: %s\n", Error.c_str());
		return 1;
	}
	std::printf("vocalith-server listening on %s\n", Server.GetAddress().c_str());
	std::fflush(stdout);

	int Signal = 0;
	sigwait(&StopSignals, &Signal);
	std::fprintf(stderr, "vocalith-server: %s received, stopping\n", Signal == SIGINT ? "SIGINT" : "SIGTERM");
	Server.Stop();
	return 0;
}
