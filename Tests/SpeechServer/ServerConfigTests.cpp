// vocalith-server --config: settings read from an INI or TOML file, under the command line.
#include "SpeechServerProcess.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/wait.h>

namespace VocalithServer::Testing
{
namespace
{
// The exit status stays -1 unless the program ended by exiting, so it can't be mistaken for one of
// the statuses the tests expect, 0 and 2.
struct FProgramRun
{
	int ExitStatus = -1;
	/** Standard output and standard error together. */
	std::string Output;
};

/** Runs vocalith-server with Arguments (a shell's words), Environment first (as `env ...`), to its end. */
FProgramRun RunServerProgram(const std::string& Arguments, const std::string& Environment = "env -u VOCALITH_ENGINES")
{
	FProgramRun Run;
	// The shell splits Arguments into words, so a path with a space in it would break apart. The
	// default Environment unsets VOCALITH_ENGINES, so that a value set where the tests run can't
	// decide their outcome. A null result means the shell could not be started; a program that is
	// not found shows as a nonzero exit status instead.
	FILE* Program = popen((Environment + " " VOCALITH_SERVER_PROGRAM " " + Arguments + " 2>&1").c_str(), "r");
	if (Program == nullptr)
	{
		ADD_FAILURE() << "vocalith-server did not start";
		return Run;
	}
	char Piece[4096];
	size_t Bytes = 0;
	// Reads to the end of the output before pclose, as a program with more to write than the pipe
	// holds would otherwise not get to finish normally.
	while ((Bytes = std::fread(Piece, 1, sizeof(Piece), Program)) > 0)
	{
		Run.Output.append(Piece, Bytes);
	}
	const int Status = pclose(Program);
	// pclose gives a wait status, not the exit status itself: an exit with 2 arrives as 512 on
	// Linux. WEXITSTATUS has a meaning only after WIFEXITED holds.
	Run.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	return Run;
}

std::filesystem::path WriteFile(const std::filesystem::path& Path, std::string_view Text)
{
	// The unnamed stream closes at the end of this statement, so the text is in the file before a
	// program is started on it. An existing file is replaced, which lets the cases reuse one name.
	std::ofstream(Path) << Text;
	return Path;
}

// A file that can't be opened gives an empty string, not an error, so callers have to check for
// that themselves.
std::string ReadFile(const std::filesystem::path& Path)
{
	std::ostringstream Text;
	Text << std::ifstream(Path).rdbuf();
	return Text.str();
}
} // namespace

TEST(ServerConfig, TheFileSetsOptionsAndTheCommandLineWins)
{
	struct FCase
	{
		std::string_view Settings;
		std::string Arguments;
		std::string Expected;
		std::string Environment = "env -u VOCALITH_ENGINES";
	};
	// Together the cases set the order: command line over file, and file over environment. In the
	// fifth, the file's classic wins over neural from VOCALITH_ENGINES. Cases that name no
	// environment run with that variable unset.
	const FCase Cases[] = {
		{"model-dir = \"/tmp/from-the-file\"\n", "", "Model folder: /tmp/from-the-file\n"},
		{"model-dir = \"/tmp/from-the-file\"\n", "--model-dir /tmp/from-the-line", "Model folder: /tmp/from-the-line\n"},
		// A repeatable option takes a list.
		{"engines = \"neural\"\ntts-voice = [\"en_US-first-low\", \"en_US-second-low\"]\n", "", "synthesis: neural: Piper voices en_US-first-low (spk_id 0), en_US-second-low (spk_id 1)"},
		{"engines = \"neural\"\n", "--engines classic", "synthesis: classic"},
		{"engines = \"classic\"\n", "", "synthesis: classic", "env VOCALITH_ENGINES=neural"},
		// The environment stands below the command line too.
		{"", "--engines classic", "synthesis: classic", "env VOCALITH_ENGINES=neural"},
	};
	FTemporaryFolder Folder;
	for (const FCase& Case : Cases)
	{
		const std::filesystem::path File = WriteFile(Folder.Get() / "server.toml", Case.Settings);
		const FProgramRun Run = RunServerProgram("--config " + File.string() + " " + Case.Arguments + " models", Case.Environment);
		EXPECT_EQ(Run.ExitStatus, 0) << Case.Settings << Run.Output;
		EXPECT_NE(Run.Output.find(Case.Expected), std::string::npos) << Case.Settings << Case.Arguments << "\n"
																	 << Run.Output;
	}
}

TEST(ServerConfig, AServerServesWithTheSettingsOfItsFile)
{
	FTemporaryFolder Folder;
	const std::filesystem::path File = WriteFile(Folder.Get() / "server.ini", "; a server for this test\nlog-format = json\nlog-level = debug\nmax-body-bytes = 2048\nengines = classic\n");
	const std::filesystem::path LogFile = Folder.Get() / "server.log";
	{
		// The inner block ends the server object before its log is read below.
		VocalithWire::FSpeechServerProcess Server;
		std::string Error;
		// The command line's level wins over the file's debug: no health check line.
		ASSERT_TRUE(Server.Start({.Options = {"--config", File.string(), "--log-level", "info"}, .LogPath = LogFile.string()}, Error)) << Error;
		EXPECT_EQ(SendHttpRequest(Server.GetPort(), "GET", "/healthz").Status, 200u);
		// 4096 bytes are over the file's limit of 2048, so the 413 shows that max-body-bytes was
		// taken from the file.
		const FHttpReply TooLarge = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/text", std::string(4096, ' '), {{"Content-Type", "application/json"}});
		EXPECT_EQ(TooLarge.Status, 413u);
	}
	std::istringstream Lines(ReadFile(LogFile));
	int AccessLines = 0;
	for (std::string Line; std::getline(Lines, Line);)
	{
		rapidjson::Document Object;
		std::string Error;
		// Every line has to parse, which shows that log-format = json took effect.
		ASSERT_TRUE(ParseJson(Line, Object, Error)) << Error << ": " << Line;
		const std::string Path = StringOf(Object, "path");
		EXPECT_NE(Path, "/healthz") << Line;
		if (Path == "/paddlespeech/text")
		{
			++AccessLines;
			EXPECT_EQ(Object["status"].GetInt(), 413) << Line;
		}
	}
	// Without this count, a log with no line for the refused request would pass the checks in the
	// loop.
	EXPECT_EQ(AccessLines, 1);
}

TEST(ServerConfig, AFileThatCannotBeUsedIsAUsageErrorThatSaysWhy)
{
	FTemporaryFolder Folder;
	struct FCase
	{
		std::string Name;
		std::string_view Settings;
		std::string Expected;
	};
	// Empty Settings mean that no file is written, as for missing.toml. The last case has an empty
	// name, so the path ends in a slash and names the folder itself, which exists but can't be
	// read as a file. The range error names the option as the command line spells it, though the
	// value came from the file.
	const FCase Cases[] = {
		{"misspelled.toml", "max-sesions = 3\n", "unknown setting max-sesions"},
		{"section.toml", "[modles]\nengines = \"classic\"\n", "unknown section [modles]"},
		{"range.toml", "max-sessions = 0\n", "--max-sessions"},
		{"missing.toml", {}, "missing.toml: cannot be read"},
		{"", {}, Folder.Get().string() + "/: cannot be read"},
	};
	for (const FCase& Case : Cases)
	{
		const std::filesystem::path File = Folder.Get() / Case.Name;
		if (!Case.Settings.empty())
		{
			WriteFile(File, Case.Settings);
		}
		const FProgramRun Run = RunServerProgram("--config " + File.string() + " --port 0");
		EXPECT_EQ(Run.ExitStatus, 2) << Case.Name << Run.Output;
		EXPECT_NE(Run.Output.find(Case.Expected), std::string::npos) << Case.Name << "\n"
																	 << Run.Output;
	}
}

TEST(ServerConfig, TheExampleFileLoadsWithEverySettingItShows)
{
	const std::string Example = ReadFile(VOCALITH_SOURCE_DIR "/deploy/vocalith-server.toml");
	// An empty settings file is accepted, so an example that could not be read would otherwise
	// load without complaint.
	ASSERT_FALSE(Example.empty());
	// Its commented settings, each made a setting of its own.
	const std::string Everything = std::regex_replace(Example, std::regex(R"(^# ([a-z-]+ = ))", std::regex::multiline), "$1");
	// Only lines such as "# max-sessions = 3" lose their mark; prose stays a comment, as it lacks
	// a lowercase name followed directly by " = ". If nothing matched, the second round below
	// would just repeat the first.
	ASSERT_NE(Everything, Example);
	FTemporaryFolder Folder;
	for (const std::string& Settings : {Example, Everything})
	{
		const std::filesystem::path File = WriteFile(Folder.Get() / "vocalith-server.toml", Settings);
		const FProgramRun Run = RunServerProgram("--config " + File.string() + " models");
		EXPECT_EQ(Run.ExitStatus, 0) << Settings << Run.Output;
	}
}
} // namespace VocalithServer::Testing
