#include "EspeakProgram.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VocalithServer
{
namespace
{
constexpr const char* EspeakProgramName = "espeak-ng";

void CloseDescriptor(int& Fd)
{
	if (Fd >= 0)
	{
		close(Fd);
		Fd = -1;
	}
}
} // namespace

bool FEspeakProgram::Start(const std::vector<std::string>& Arguments)
{
	End();
	int ToChild[2] = {-1, -1};
	int FromChild[2] = {-1, -1};
	if (pipe2(ToChild, O_CLOEXEC) != 0)
	{
		return false;
	}
	if (pipe2(FromChild, O_CLOEXEC) != 0)
	{
		CloseDescriptor(ToChild[0]);
		CloseDescriptor(ToChild[1]);
		return false;
	}
	std::vector<char*> Argv{const_cast<char*>(EspeakProgramName)};
	for (const std::string& Argument : Arguments)
	{
		Argv.push_back(const_cast<char*>(Argument.c_str()));
	}
	Argv.push_back(nullptr);
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, ToChild[0], STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&Actions, FromChild[1], STDOUT_FILENO);
	const int SpawnError = posix_spawnp(&Pid, EspeakProgramName, &Actions, nullptr, Argv.data(), environ);
	posix_spawn_file_actions_destroy(&Actions);
	CloseDescriptor(ToChild[0]);
	CloseDescriptor(FromChild[1]);
	Input = ToChild[1];
	Output = FromChild[0];
	if (SpawnError != 0)
	{
		Pid = -1;
		ClosePipes();
		return false;
	}
	return true;
}

bool FEspeakProgram::Write(std::string_view Bytes)
{
	while (!Bytes.empty())
	{
		const ssize_t Written = write(Input, Bytes.data(), Bytes.size());
		if (Written < 0 && errno == EINTR)
		{
			continue;
		}
		if (Written <= 0)
		{
			return false;
		}
		Bytes.remove_prefix(static_cast<size_t>(Written));
	}
	return true;
}

void FEspeakProgram::CloseInput()
{
	CloseDescriptor(Input);
}

bool FEspeakProgram::ReadSome(std::string& OutBytes, int WaitMilliseconds)
{
	for (;;)
	{
		pollfd Readable{Output, POLLIN, 0};
		const int Ready = poll(&Readable, 1, WaitMilliseconds);
		if (Ready < 0 && errno == EINTR)
		{
			continue;
		}
		if (Ready <= 0)
		{
			return false;
		}
		char Block[16384];
		const ssize_t Read = read(Output, Block, sizeof(Block));
		if (Read < 0 && errno == EINTR)
		{
			continue;
		}
		if (Read <= 0)
		{
			return false;
		}
		OutBytes.append(Block, static_cast<size_t>(Read));
		return true;
	}
}

bool FEspeakProgram::Wait()
{
	ClosePipes();
	int Status = 0;
	pid_t Ended = -1;
	while ((Ended = waitpid(Pid, &Status, 0)) < 0 && errno == EINTR)
	{
	}
	Pid = -1;
	return Ended > 0 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void FEspeakProgram::End()
{
	ClosePipes();
	if (Pid > 0)
	{
		kill(Pid, SIGKILL);
		while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR)
		{
		}
	}
	Pid = -1;
}

void FEspeakProgram::ClosePipes()
{
	CloseDescriptor(Input);
	CloseDescriptor(Output);
}
} // namespace VocalithServer
