#include "EspeakPhonemizer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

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
constexpr const char* EspeakProgram = "espeak-ng";

// Sent on a line of its own after each text: its phonemes, a line of their own too, end the answer.
// A word of no language, taken out of the texts, so that no text's last clause sounds like it.
constexpr std::string_view MarkerWord = "qxqxq";

// eSpeak NG answers a sentence in a few milliseconds; one that takes this long has hung.
constexpr std::chrono::seconds EspeakAnswerLimit(10);

void CloseDescriptor(int& Fd)
{
	if (Fd >= 0)
	{
		close(Fd);
		Fd = -1;
	}
}

/** Text as one input line without the marker word: line breaks become spaces. */
std::string ToInputLine(std::string_view Text)
{
	std::string Line(Text);
	std::replace_if(
		Line.begin(), Line.end(), [](char Character)
		{
			return Character == '\n' || Character == '\r';
		},
		' ');
	std::string Lower = Line;
	std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char Character)
		{
			return static_cast<char>(std::tolower(Character));
		});
	for (size_t Found = Lower.find(MarkerWord); Found != std::string::npos; Found = Lower.find(MarkerWord, Found))
	{
		Line.replace(Found, MarkerWord.size(), MarkerWord.size(), ' ');
		Lower.replace(Found, MarkerWord.size(), MarkerWord.size(), ' ');
	}
	return Line + '\n';
}

std::string_view TrimLine(std::string_view Line)
{
	while (!Line.empty() && (Line.front() == ' ' || Line.back() == ' ' || Line.back() == '\r'))
	{
		Line = Line.front() == ' ' ? Line.substr(1) : Line.substr(0, Line.size() - 1);
	}
	return Line;
}
} // namespace

FEspeakPhonemizer::FEspeakPhonemizer(std::string EspeakVoice)
	: Voice(std::move(EspeakVoice))
{
}

FEspeakPhonemizer::~FEspeakPhonemizer()
{
	Stop();
}

bool FEspeakPhonemizer::Start()
{
	Stop();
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
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, ToChild[0], STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&Actions, FromChild[1], STDOUT_FILENO);
	// -q: phonemes only, no audio; -b 1: the input is UTF-8. Without --stdin the program speaks
	// each line as it comes and flushes its output after it.
	char* Arguments[] = {const_cast<char*>(EspeakProgram), const_cast<char*>("-q"), const_cast<char*>("--ipa"), const_cast<char*>("-b"), const_cast<char*>("1"), const_cast<char*>("-v"), Voice.data(), nullptr};
	const int SpawnError = posix_spawnp(&Pid, EspeakProgram, &Actions, nullptr, Arguments, environ);
	posix_spawn_file_actions_destroy(&Actions);
	CloseDescriptor(ToChild[0]);
	CloseDescriptor(FromChild[1]);
	ToProgram = ToChild[1];
	FromProgram = FromChild[0];
	if (SpawnError != 0)
	{
		Pid = -1;
		Stop();
		return false;
	}
	// The marker alone tells its phonemes, and that the program runs and answers.
	std::string Line;
	if (!WriteText(std::string(MarkerWord) + '\n') || !ReadLine(Line) || TrimLine(Line).empty())
	{
		Stop();
		return false;
	}
	MarkerPhonemes = std::string(TrimLine(Line));
	return true;
}

bool FEspeakPhonemizer::Phonemize(std::string_view Text, std::string& OutPhonemes)
{
	if (Pid < 0 && !Start())
	{
		return false;
	}
	OutPhonemes.clear();
	if (!WriteText(ToInputLine(Text) + std::string(MarkerWord) + '\n'))
	{
		Stop();
		return false;
	}
	for (std::string Line; ReadLine(Line);)
	{
		const std::string_view Phonemes = TrimLine(Line);
		if (Phonemes == MarkerPhonemes)
		{
			return true;
		}
		if (!Phonemes.empty())
		{
			OutPhonemes += OutPhonemes.empty() ? "" : ", ";
			OutPhonemes += Phonemes;
		}
	}
	Stop();
	return false;
}

bool FEspeakPhonemizer::WriteText(std::string_view Text)
{
	while (!Text.empty())
	{
		const ssize_t Written = write(ToProgram, Text.data(), Text.size());
		if (Written < 0 && errno == EINTR)
		{
			continue;
		}
		if (Written <= 0)
		{
			return false;
		}
		Text.remove_prefix(static_cast<size_t>(Written));
	}
	return true;
}

bool FEspeakPhonemizer::ReadLine(std::string& OutLine)
{
	const auto Deadline = std::chrono::steady_clock::now() + EspeakAnswerLimit;
	for (;;)
	{
		if (const size_t End = Unread.find('\n'); End != std::string::npos)
		{
			OutLine = Unread.substr(0, End);
			Unread.erase(0, End + 1);
			return true;
		}
		const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
		pollfd Readable{FromProgram, POLLIN, 0};
		const int Ready = Left.count() > 0 ? poll(&Readable, 1, static_cast<int>(Left.count())) : 0;
		if (Ready < 0 && errno == EINTR)
		{
			continue;
		}
		if (Ready <= 0)
		{
			return false;
		}
		char Block[4096];
		const ssize_t Read = read(FromProgram, Block, sizeof(Block));
		if (Read < 0 && errno == EINTR)
		{
			continue;
		}
		if (Read <= 0)
		{
			return false;
		}
		Unread.append(Block, static_cast<size_t>(Read));
	}
}

void FEspeakPhonemizer::Stop()
{
	CloseDescriptor(ToProgram);
	CloseDescriptor(FromProgram);
	Unread.clear();
	if (Pid > 0)
	{
		// Whatever the program had left to say is of no use now.
		kill(Pid, SIGKILL);
		while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR)
		{
		}
	}
	Pid = -1;
}
} // namespace VocalithServer
