#include "LocalSpeechServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr auto ReadyTimeout = std::chrono::seconds(30);
constexpr auto StopTimeout = std::chrono::seconds(5);

/** The port of the first "127.0.0.1:<port>" or "localhost:<port>" in Line, or empty text. */
std::string FindLoopbackPort(const std::string& Line)
{
	for (const char* Host : {"127.0.0.1:", "localhost:"})
	{
		const std::size_t HostStart = Line.find(Host);
		if (HostStart == std::string::npos)
		{
			continue;
		}
		const std::size_t PortStart = HostStart + std::char_traits<char>::length(Host);
		std::size_t PortEnd = PortStart;
		while (PortEnd < Line.size() && Line[PortEnd] >= '0' && Line[PortEnd] <= '9')
		{
			++PortEnd;
		}
		if (PortEnd > PortStart)
		{
			return Line.substr(PortStart, PortEnd - PortStart);
		}
	}
	return std::string();
}

/** Reads what the server prints until a line names its address, or the server ends, or the time is up. */
std::string ReadAddressLine(int Output)
{
	const auto Deadline = std::chrono::steady_clock::now() + ReadyTimeout;
	std::string Buffer;
	while (std::chrono::steady_clock::now() < Deadline)
	{
		const std::size_t LineEnd = Buffer.find('\n');
		if (LineEnd != std::string::npos)
		{
			const std::string Line = Buffer.substr(0, LineEnd);
			Buffer.erase(0, LineEnd + 1);
			const std::string Port = FindLoopbackPort(Line);
			if (!Port.empty())
			{
				return "http://127.0.0.1:" + Port;
			}
			continue;
		}
		pollfd Wait{Output, POLLIN, 0};
		const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
		if (poll(&Wait, 1, static_cast<int>(std::max<long long>(Left.count(), 0))) <= 0)
		{
			break;
		}
		char Chunk[512];
		const ssize_t Count = read(Output, Chunk, sizeof(Chunk));
		if (Count <= 0)
		{
			break;
		}
		Buffer.append(Chunk, static_cast<std::size_t>(Count));
	}
	return {};
}
} // namespace

std::string GetProgramFolder()
{
	std::error_code Error;
	return std::filesystem::read_symlink("/proc/self/exe", Error).parent_path().string();
}

FLocalSpeechServer::~FLocalSpeechServer()
{
	Stop();
}

bool FLocalSpeechServer::Start(const std::string& InLogPath, std::string& OutError)
{
	const std::string Program = GetProgramFolder() + "/vocalith-server";
	if (access(Program.c_str(), X_OK) != 0)
	{
		OutError = "No speech server answered and " + Program + " is missing; build it with `bash scripts/build.sh vocalith-server`, or pass --url with the address of a running server.";
		return false;
	}

	int Pipe[2];
	if (pipe2(Pipe, O_CLOEXEC) != 0)
	{
		OutError = "Could not start vocalith-server (no pipe for its output); start it yourself and pass --url.";
		return false;
	}
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
	posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, InLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	std::string Arguments[] = {Program, "--host", "127.0.0.1", "--port", "0"};
	char* Argv[] = {Arguments[0].data(), Arguments[1].data(), Arguments[2].data(), Arguments[3].data(), Arguments[4].data(), nullptr};
	const int SpawnError = posix_spawn(&Process, Program.c_str(), &Actions, nullptr, Argv, environ);
	posix_spawn_file_actions_destroy(&Actions);
	close(Pipe[1]);
	Output = Pipe[0];
	if (SpawnError != 0)
	{
		Process = -1;
		OutError = "Could not start " + Program + "; start it yourself and pass --url.";
		return false;
	}

	URL = ReadAddressLine(Output);
	if (URL.empty())
	{
		OutError = "vocalith-server did not report its address in time; see " + InLogPath + ", or start it yourself and pass --url.";
		Stop();
		return false;
	}
	// The server may print more; reading on keeps it from blocking on a full pipe.
	OutputDrain = std::thread([Drained = Output]
	                          {
		                          char Chunk[512];
		                          while (read(Drained, Chunk, sizeof(Chunk)) > 0)
		                          {
		                          }
	                          });
	return true;
}

void FLocalSpeechServer::Stop()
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
	if (OutputDrain.joinable())
	{
		OutputDrain.join();
	}
	if (Output >= 0)
	{
		close(Output);
		Output = -1;
	}
}
