// vocalith-server-overload: what the server does with more recognition requests than its cores
// keep up with, when clients give up. A vocalith-server runs pinned to a few cores (2 and 3 by
// default); clients post the same short utterance at once, and those that give up close their
// connection after a few seconds. It prints what the clients got and how long the server kept
// its cores busy after the last client that gave up had gone.
//
//   vocalith-server-overload [--clients 48] [--give-up-share 1.0] [--give-up 2] [--cores 2,3]
//                            [--max-queued N] [--server PATH]

#include "Base64.h"
#include "HttpClient.h"
#include "SpeechAnswers.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using FClock = std::chrono::steady_clock;

constexpr auto PatientWait = std::chrono::seconds(120);
constexpr auto CpuSampleEvery = std::chrono::milliseconds(50);
// Below this share of one core the server is taken as idle (its timers and I/O threads).
constexpr double IdleCoreShare = 0.1;
// Idle this long after the last client is done ends the measurement.
constexpr auto QuietToEnd = std::chrono::seconds(3);

/** A vocalith-server started for the run, pinned to its cores; ended when this goes. */
class FServerProcess
{
public:
	bool Start(const std::string& Program, const std::string& Cores, const std::vector<std::string>& Extra)
	{
		int Pipe[2];
		if (pipe(Pipe) != 0)
		{
			return false;
		}
		Pid = fork();
		if (Pid == 0)
		{
			cpu_set_t Set;
			CPU_ZERO(&Set);
			std::stringstream List(Cores);
			for (std::string Core; std::getline(List, Core, ',');)
			{
				CPU_SET(std::stoi(Core), &Set);
			}
			sched_setaffinity(0, sizeof(Set), &Set);
			dup2(Pipe[1], STDOUT_FILENO);
			const int Null = open("/dev/null", O_WRONLY);
			dup2(Null, STDERR_FILENO);
			close(Pipe[0]);
			std::vector<std::string> Arguments = {Program, "--engines", "classic", "--port", "0"};
			Arguments.insert(Arguments.end(), Extra.begin(), Extra.end());
			std::vector<char*> Pointers;
			for (std::string& Argument : Arguments)
			{
				Pointers.push_back(Argument.data());
			}
			Pointers.push_back(nullptr);
			execv(Program.c_str(), Pointers.data());
			_exit(127);
		}
		close(Pipe[1]);
		// "vocalith-server listening on http://127.0.0.1:PORT"
		std::string Line;
		char Character = 0;
		while (read(Pipe[0], &Character, 1) == 1 && Character != '\n')
		{
			Line += Character;
		}
		close(Pipe[0]);
		const size_t Colon = Line.rfind(':');
		if (Pid < 0 || Colon == std::string::npos)
		{
			return false;
		}
		Port = static_cast<uint16_t>(std::stoi(Line.substr(Colon + 1)));
		return true;
	}

	~FServerProcess()
	{
		if (Pid > 0)
		{
			kill(Pid, SIGKILL);
			waitpid(Pid, nullptr, 0);
		}
	}

	/** CPU seconds the server has used so far (its own threads, not its synthesis workers). */
	double ReadCpuSeconds() const
	{
		std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
		std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
		// The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
		std::stringstream Fields(Text.substr(Text.rfind(')') + 2));
		std::string Field;
		unsigned long long Ticks = 0;
		for (int Index = 3; Fields >> Field && Index <= 15; ++Index)
		{
			if (Index >= 14)
			{
				Ticks += std::stoull(Field);
			}
		}
		return static_cast<double>(Ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
	}

	uint16_t GetPort() const { return Port; }

private:
	pid_t Pid = -1;
	uint16_t Port = 0;
};

struct FClientOutcome
{
	bool bPatient = false;
	unsigned Status = 0;
	bool bRecognized = false;
	double Seconds = 0.0;
	FClock::time_point Ended;
};

double Median(std::vector<double> Values)
{
	if (Values.empty())
	{
		return 0.0;
	}
	std::sort(Values.begin(), Values.end());
	return Values[Values.size() / 2];
}

std::string MakeRecognitionBody(uint16_t Port)
{
	const VocalithWire::FHttpReply Speech = VocalithWire::SendHttpRequest(Port, "POST", "/paddlespeech/tts", R"({"text":"please open the door and turn on the lights in the kitchen","spk_id":0,"sample_rate":16000})");
	std::string Problem;
	const std::optional<VocalithWire::FSynthesisAnswer> Answer = VocalithWire::ReadSynthesisAnswer(Speech.Body, Problem);
	if (!Answer)
	{
		return {};
	}
	return R"({"audio":")" + VocalithWire::EncodeBase64(Answer->Wav) + R"(","audio_format":"wav","sample_rate":16000,"lang":"zh_cn"})";
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
	int Clients = 48;
	double GiveUpShare = 1.0;
	double GiveUpSeconds = 2.0;
	std::string Cores = "2,3";
	int MaxQueued = 0;
	std::string Program = VOCALITH_SERVER_PROGRAM;
	CLI::App App("vocalith-server-overload: recognition clients beyond the server's capacity, some of which give up.");
	App.add_option("--clients", Clients, "clients posting at once")->check(CLI::Range(1, 1000))->capture_default_str();
	App.add_option("--give-up-share", GiveUpShare, "share of the clients that give up")->check(CLI::Range(0.0, 1.0))->capture_default_str();
	App.add_option("--give-up", GiveUpSeconds, "seconds after which those clients close their connection")->check(CLI::Range(0.1, 60.0))->capture_default_str();
	App.add_option("--cores", Cores, "cores the server runs on")->capture_default_str();
	App.add_option("--max-queued", MaxQueued, "the server's --max-queued (default: its own)")->check(CLI::Range(1, 100000));
	App.add_option("--server", Program, "the vocalith-server program")->capture_default_str();
	CLI11_PARSE(App, ArgumentCount, Arguments);

	FServerProcess Server;
	const std::vector<std::string> Extra = MaxQueued > 0 ? std::vector<std::string>{"--max-queued", std::to_string(MaxQueued)} : std::vector<std::string>{};
	if (!Server.Start(Program, Cores, Extra))
	{
		std::fprintf(stderr, "the server did not start\n");
		return 1;
	}
	const std::string Body = MakeRecognitionBody(Server.GetPort());
	if (Body.empty())
	{
		std::fprintf(stderr, "no speech to recognize\n");
		return 1;
	}
	const int Impatient = static_cast<int>(GiveUpShare * Clients + 0.5);
	std::vector<FClientOutcome> Outcomes(Clients);
	std::atomic<int> Done = 0;
	const FClock::time_point Started = FClock::now();
	std::vector<std::thread> Threads;
	for (int Index = 0; Index < Clients; ++Index)
	{
		// Every other client is patient until the impatient ones are all placed, so both kinds wait in the same queue.
		Outcomes[Index].bPatient = (Index * Impatient) / Clients == ((Index + 1) * Impatient) / Clients;
		Threads.emplace_back([&, Index]
			{
				FClientOutcome& Outcome = Outcomes[Index];
				const auto Limit = Outcome.bPatient ? std::chrono::duration_cast<std::chrono::milliseconds>(PatientWait) : std::chrono::milliseconds(static_cast<int>(GiveUpSeconds * 1000));
				const VocalithWire::FHttpReply Reply = VocalithWire::SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", Body, {{"Connection", "close"}}, Limit);
				Outcome.Ended = FClock::now();
				Outcome.Seconds = std::chrono::duration<double>(Outcome.Ended - Started).count();
				Outcome.Status = Reply.Status;
				std::string Problem;
				const std::optional<VocalithWire::FRecognitionAnswer> Answer = VocalithWire::ReadRecognitionAnswer(Reply.Body, Problem);
				Outcome.bRecognized = Answer && Answer->Transcription.find("door") != std::string::npos;
				++Done;
			});
	}
	// The server's cores from the start on: the last sample above idle is the end of its work.
	double LastCpu = Server.ReadCpuSeconds();
	FClock::time_point LastBusy = Started;
	for (FClock::time_point Sampled = Started;;)
	{
		std::this_thread::sleep_for(CpuSampleEvery);
		const FClock::time_point Now = FClock::now();
		const double Cpu = Server.ReadCpuSeconds();
		if (Cpu - LastCpu > IdleCoreShare * std::chrono::duration<double>(Now - Sampled).count())
		{
			LastBusy = Now;
		}
		LastCpu = Cpu;
		Sampled = Now;
		if (Done.load() == Clients && Now - LastBusy > QuietToEnd)
		{
			break;
		}
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}

	int Served = 0;
	int Refused = 0;
	int GaveUp = 0;
	int Failed = 0;
	FClock::time_point LastGone = Started;
	FClock::time_point LastAnswered = Started;
	std::vector<double> PatientWaits;
	for (const FClientOutcome& Outcome : Outcomes)
	{
		if (Outcome.Status == 0)
		{
			++GaveUp;
			LastGone = std::max(LastGone, Outcome.Ended);
			continue;
		}
		LastAnswered = std::max(LastAnswered, Outcome.Ended);
		Served += Outcome.bRecognized ? 1 : 0;
		Refused += Outcome.Status == 503 ? 1 : 0;
		Failed += !Outcome.bRecognized && Outcome.Status != 503 ? 1 : 0;
		if (Outcome.bPatient && Outcome.bRecognized)
		{
			PatientWaits.push_back(Outcome.Seconds);
		}
	}
	const auto Seconds = [](FClock::duration Duration)
	{
		return std::chrono::duration<double>(Duration).count();
	};
	std::printf("clients %d on cores %s, %d giving up after %.1f s: %d recognized, %d refused 503, %d gave up, %d other\n", Clients, Cores.c_str(), Impatient, GiveUpSeconds, Served, Refused, GaveUp, Failed);
	if (!PatientWaits.empty())
	{
		std::printf("patient clients recognized: %zu, median wait %.2f s, longest %.2f s\n", PatientWaits.size(), Median(PatientWaits), *std::max_element(PatientWaits.begin(), PatientWaits.end()));
	}
	if (GaveUp > 0)
	{
		// Work after the last answer and the last client gone is work for nobody.
		const FClock::time_point LastClient = std::max(LastGone, LastAnswered);
		std::printf("server busy %.2f s after the last client that gave up had gone (%.2f s after the last client of all)\n", std::max(0.0, Seconds(LastBusy - LastGone)), std::max(0.0, Seconds(LastBusy - LastClient)));
	}
	return 0;
}
