#include "ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VocalithTest
{
namespace
{
constexpr auto ReadyTimeout = std::chrono::seconds(60);
} // namespace

bool FServerProcess::Start(const std::vector<std::string>& Options)
{
	std::error_code Error;
	const std::string Program = (std::filesystem::read_symlink("/proc/self/exe", Error).parent_path() / "vocalith-server").string();
	std::vector<std::string> Arguments = {Program, "--host", "127.0.0.1", "--port", "0"};
	Arguments.insert(Arguments.end(), Options.begin(), Options.end());
	std::vector<char*> Argv;
	for (std::string& Argument : Arguments)
	{
		Argv.push_back(Argument.data());
	}
	Argv.push_back(nullptr);

	int Pipe[2];
	if (pipe2(Pipe, O_CLOEXEC) != 0)
	{
		return false;
	}
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDERR_FILENO);
	const int SpawnError = posix_spawn(&Process, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
	posix_spawn_file_actions_destroy(&Actions);
	close(Pipe[1]);
	Output = Pipe[0];
	if (SpawnError != 0)
	{
		Process = -1;
		return false;
	}
	Reader = std::thread([this]() { Read(); });

	const std::string Announcement = "listening on http://127.0.0.1:";
	const auto Deadline = std::chrono::steady_clock::now() + ReadyTimeout;
	while (std::chrono::steady_clock::now() < Deadline)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			for (const std::string& Line : Lines)
			{
				const size_t Found = Line.find(Announcement);
				if (Found != std::string::npos)
				{
					Port = uint16_t(std::stoi(Line.substr(Found + Announcement.size())));
					Url = "http://127.0.0.1:" + std::to_string(Port);
					return true;
				}
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void FServerProcess::Read()
{
	std::string Pending;
	char Chunk[4096];
	for (ssize_t Count; (Count = read(Output, Chunk, sizeof(Chunk))) > 0;)
	{
		Pending.append(Chunk, size_t(Count));
		for (size_t End; (End = Pending.find('\n')) != std::string::npos;)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Lines.push_back(Pending.substr(0, End));
			Pending.erase(0, End + 1);
		}
	}
}

int FServerProcess::CountLines(const std::string& Text) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return int(std::count_if(Lines.begin(), Lines.end(), [&Text](const std::string& Line) { return Line.find(Text) != std::string::npos; }));
}

FServerProcess::~FServerProcess()
{
	if (Process > 0)
	{
		kill(Process, SIGTERM);
		int Status = 0;
		waitpid(Process, &Status, 0);
	}
	if (Reader.joinable())
	{
		Reader.join();
	}
	if (Output >= 0)
	{
		close(Output);
	}
}
} // namespace VocalithTest
