#include "SpeechServerProcess.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VocalithWire
{
namespace
{
constexpr auto StopTimeout = std::chrono::seconds(5);
constexpr int ReadPollMilliseconds = 100;

/** The port of the first "127.0.0.1:<port>" or "localhost:<port>" in InLine, or 0. */
uint16_t FindLoopbackPort(const std::string& InLine)
{
	for (const std::string Host : {"127.0.0.1:", "localhost:"})
	{
		const size_t HostStart = InLine.find(Host);
		if (HostStart == std::string::npos)
		{
			continue;
		}
		unsigned Port = 0;
		for (size_t Index = HostStart + Host.size(); Index < InLine.size() && InLine[Index] >= '0' && InLine[Index] <= '9' && Port <= 65535; ++Index)
		{
			Port = Port * 10 + unsigned(InLine[Index] - '0');
		}
		if (Port > 0 && Port <= 65535)
		{
			return uint16_t(Port);
		}
	}
	return 0;
}
} // namespace

std::string GetProgramFolder()
{
	std::error_code Error;
	return std::filesystem::read_symlink("/proc/self/exe", Error).parent_path().string();
}

FSpeechServerProcess::~FSpeechServerProcess()
{
	Stop();
}

bool FSpeechServerProcess::Start(const FLaunch& InLaunch, std::string& OutError)
{
	const std::string Program = GetProgramFolder() + "/vocalith-server";
	if (access(Program.c_str(), X_OK) != 0)
	{
		OutError = "No speech server answered and " + Program + " is missing; build it with `bash scripts/build.sh vocalith-server`, or pass --url with the address of a running server.";
		return false;
	}
	std::vector<std::string> Arguments = {Program, "--host", "127.0.0.1", "--port", "0"};
	Arguments.insert(Arguments.end(), InLaunch.Options.begin(), InLaunch.Options.end());
	std::vector<char*> Argv;
	for (std::string& Argument : Arguments)
	{
		Argv.push_back(Argument.data());
	}
	Argv.push_back(nullptr);

	int Pipe[2];
	if (pipe2(Pipe, O_CLOEXEC) != 0)
	{
		OutError = "Could not start vocalith-server (no pipe for its output); start it yourself and pass --url.";
		return false;
	}
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
	if (InLaunch.LogPath.empty())
	{
		posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDERR_FILENO);
	}
	else
	{
		posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, InLaunch.LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	}
	posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	const int SpawnError = posix_spawn(&Process, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
	posix_spawn_file_actions_destroy(&Actions);
	close(Pipe[1]);
	Output = Pipe[0];
	if (SpawnError != 0)
	{
		Process = -1;
		OutError = "Could not start " + Program + "; start it yourself and pass --url.";
		return false;
	}
	// Reading on, after the address, keeps the server from blocking on a full pipe.
	Reader = std::thread([this]
		{
			ReadOutput();
		});

	std::unique_lock<std::mutex> Lock(Mutex);
	size_t Seen = 0;
	const bool bTold = LineAdded.wait_for(Lock, InLaunch.ReadyTimeout, [this, &Seen]
		{
			for (; Seen < Lines.size(); ++Seen)
			{
				Port = FindLoopbackPort(Lines[Seen]);
				if (Port != 0)
				{
					return true;
				}
			}
			return bOutputEnded;
		});
	Lock.unlock();
	if (!bTold || Port == 0)
	{
		const std::string Log = InLaunch.LogPath.empty() ? "its output" : InLaunch.LogPath;
		OutError = "vocalith-server did not report its address in time; see " + Log + ", or start it yourself and pass --url.";
		Stop();
		return false;
	}
	URL = "http://127.0.0.1:" + std::to_string(Port);
	return true;
}

void FSpeechServerProcess::ReadOutput()
{
	std::string Pending;
	char Chunk[4096];
	// Polling with a bound lets Stop end the reader even when a process the server started still holds the pipe.
	while (!bStopping)
	{
		pollfd Wait{Output, POLLIN, 0};
		if (poll(&Wait, 1, ReadPollMilliseconds) <= 0)
		{
			continue;
		}
		const ssize_t Count = read(Output, Chunk, sizeof(Chunk));
		if (Count <= 0)
		{
			break;
		}
		Pending.append(Chunk, size_t(Count));
		std::lock_guard<std::mutex> Lock(Mutex);
		for (size_t End; (End = Pending.find('\n')) != std::string::npos;)
		{
			Lines.push_back(Pending.substr(0, End));
			Pending.erase(0, End + 1);
		}
		LineAdded.notify_all();
	}
	std::lock_guard<std::mutex> Lock(Mutex);
	bOutputEnded = true;
	LineAdded.notify_all();
}

int FSpeechServerProcess::CountLines(const std::string& InText) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return int(std::count_if(Lines.begin(), Lines.end(), [&InText](const std::string& Line)
		{
			return Line.find(InText) != std::string::npos;
		}));
}

void FSpeechServerProcess::Signal(int InSignal) const
{
	if (Process > 0)
	{
		kill(Process, InSignal);
	}
}

void FSpeechServerProcess::Stop()
{
	if (Process > 0)
	{
		kill(Process, SIGTERM);
		const auto Deadline = std::chrono::steady_clock::now() + StopTimeout;
		int Status = 0;
		while (waitpid(Process, &Status, WNOHANG) == 0)
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				kill(Process, SIGKILL);
				waitpid(Process, &Status, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		Process = -1;
	}
	bStopping = true;
	if (Reader.joinable())
	{
		Reader.join();
	}
	if (Output >= 0)
	{
		close(Output);
		Output = -1;
	}
}
} // namespace VocalithWire
