#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace
{
enum class EValueKind
{
	Flag,
	Text,
	Integer,
	Number,
	/** One of the words in the placeholder, separated by "|". */
	Choice,
};

struct FOptionSpec
{
	const char* Name;
	EValueKind Kind;
	const char* Placeholder;
	bool bRequired = false;
};

struct FCommandSpec
{
	const char* Name;
	ECliCommand Command;
	int MinArguments;
	/** -1: any number. */
	int MaxArguments;
	const char* ArgumentName;
	std::initializer_list<FOptionSpec> Options;
};

// Each command's options in the order the usage text lists them.
const FCommandSpec Commands[] = {
	{"recognize", ECliCommand::Recognize, 1, 1, "FILE", {{"--format", EValueKind::Choice, "wav|pcm"}, {"--rate", EValueKind::Integer, "HZ"}, {"--lang", EValueKind::Text, "LANG"}, {"--no-punc", EValueKind::Flag, ""}}},
	{"synthesize", ECliCommand::Synthesize, 1, 1, "TEXT", {{"--out", EValueKind::Text, "FILE", true}, {"--speaker", EValueKind::Integer, "N"}, {"--speed", EValueKind::Number, "X"}, {"--volume", EValueKind::Number, "X"}, {"--rate", EValueKind::Integer, "HZ"}, {"--save-path", EValueKind::Text, "PATH"}}},
	{"classify", ECliCommand::Classify, 1, 1, "FILE", {{"--topk", EValueKind::Integer, "N"}}},
	{"punctuate", ECliCommand::Punctuate, 1, 1, "TEXT", {}},
	{"stream-synthesize", ECliCommand::StreamSynthesize, 1, 1, "TEXT", {{"--out", EValueKind::Text, "FILE", true}, {"--speaker", EValueKind::Integer, "N"}, {"--stream-url", EValueKind::Text, "URL"}}},
	{"listen", ECliCommand::Listen, 0, 0, "", {{"--input", EValueKind::Text, "FILE.wav"}, {"--seconds", EValueKind::Number, "N"}, {"--device", EValueKind::Text, "NAME"}, {"--vad", EValueKind::Flag, ""}}},
	{"devices", ECliCommand::Devices, 0, 0, "", {{"--input", EValueKind::Text, "FILE.wav"}}},
	{"speak", ECliCommand::Speak, 1, -1, "TEXT", {{"--out", EValueKind::Text, "FILE", true}, {"--speaker", EValueKind::Integer, "N"}}},
	{"say", ECliCommand::Say, 1, 1, "TEXT", {{"--stream", EValueKind::Choice, "http|ws"}, {"--out", EValueKind::Text, "FILE"}}},
	{"demo", ECliCommand::Demo, 0, 0, "", {}},
};

const char* const HelpHint = "run `vocalith --help` for the commands and their options";
const char* const UrlOption = "--url";
const char* const ProjectOption = "--project";
const char* const UrlMissing = "--url needs an address, for example --url http://127.0.0.1:8000.";

bool IsWholeNumber(const std::string& InText)
{
	int Value = 0;
	const auto [End, Error] = std::from_chars(InText.data(), InText.data() + InText.size(), Value);
	return Error == std::errc() && End == InText.data() + InText.size();
}

bool IsNumber(const std::string& InText)
{
	float Value = 0.0f;
	const auto [End, Error] = std::from_chars(InText.data(), InText.data() + InText.size(), Value);
	return Error == std::errc() && End == InText.data() + InText.size() && std::isfinite(Value);
}

bool IsChoice(const std::string& InText, const std::string& InChoices)
{
	return !InText.empty() && InText.find('|') == std::string::npos && ("|" + InChoices + "|").find("|" + InText + "|") != std::string::npos;
}

/** Empty when InValue suits the option; else the sentence that says what it needs. */
std::string CheckValue(const FOptionSpec& InOption, const std::string& InValue)
{
	const std::string Name = InOption.Name;
	const std::string Placeholder = InOption.Placeholder;
	switch (InOption.Kind)
	{
		case EValueKind::Integer:
			return IsWholeNumber(InValue) ? "" : Name + " needs a whole number (" + Placeholder + "), not \"" + InValue + "\".";
		case EValueKind::Number:
			return IsNumber(InValue) ? "" : Name + " needs a number (" + Placeholder + "), not \"" + InValue + "\".";
		case EValueKind::Choice:
		{
			std::string Words = Placeholder;
			std::replace(Words.begin(), Words.end(), '|', ' ');
			const std::size_t LastSpace = Words.rfind(' ');
			Words = LastSpace == std::string::npos ? Words : Words.substr(0, LastSpace) + " or" + Words.substr(LastSpace);
			return IsChoice(InValue, Placeholder) ? "" : Name + " takes " + Words + ", not \"" + InValue + "\".";
		}
		case EValueKind::Flag:
		case EValueKind::Text:
			break;
	}
	return "";
}

std::string DescribeArgumentCount(const FCommandSpec& InCommand)
{
	const std::string Name = InCommand.Name;
	if (InCommand.MaxArguments == 0)
	{
		return Name + " takes no arguments besides its options; " + HelpHint + ".";
	}
	if (InCommand.MaxArguments < 0)
	{
		return Name + " needs at least one " + InCommand.ArgumentName + "; for example: vocalith " + Name + " \"Hello.\" --out hello.wav.";
	}
	const std::string Quoting = std::string(InCommand.ArgumentName) == "TEXT" ? " (put a text with spaces in quotes)" : "";
	return Name + " needs exactly one " + InCommand.ArgumentName + Quoting + "; " + HelpHint + ".";
}

std::string DescribeUsage(const FCommandSpec& InCommand)
{
	std::string Line = InCommand.Name;
	if (InCommand.MaxArguments != 0)
	{
		Line += std::string(" ") + InCommand.ArgumentName + (InCommand.MaxArguments < 0 ? "..." : "");
	}
	for (const FOptionSpec& Option : InCommand.Options)
	{
		const std::string Text = Option.Kind == EValueKind::Flag ? Option.Name : std::string(Option.Name) + " " + Option.Placeholder;
		Line += Option.bRequired ? " " + Text : " [" + Text + "]";
	}
	return Line;
}

/** The program's options as CLI11 sees them, with the table row behind each command. */
class FParser
{
public:
	FParser(FCommandLine& InOut, std::vector<std::string>& InArguments)
	{
		App.set_help_flag("-h,--help");
		// The program's own options may follow the command, as in `vocalith recognize a.wav --json`.
		App.fallthrough();
		App.require_subcommand(0, 1);
		App.add_option(UrlOption, InOut.URL)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
		App.add_option(ProjectOption, InOut.ProjectDir)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
		App.add_flag("--json", InOut.bJson);
		for (const FCommandSpec& Spec : Commands)
		{
			CLI::App* Command = App.add_subcommand(Spec.Name);
			// Arguments are collected whatever their number, so that a wrong count gets its own sentence.
			Command->add_option("arguments", InArguments)->expected(0, -1);
			for (const FOptionSpec& Option : Spec.Options)
			{
				CLI::Option* Added = Option.Kind == EValueKind::Flag ? Command->add_flag(Option.Name) : Command->add_option(Option.Name);
				if (Option.Kind != EValueKind::Flag)
				{
					Added->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
				}
			}
		}
	}

	/** Parses InArguments; false with OutError holding one sentence on a usage error. */
	bool Parse(std::vector<std::string> InArguments, bool& bOutHelp, std::string& OutError)
	{
		// CLI11 takes the arguments last first.
		std::reverse(InArguments.begin(), InArguments.end());
		try
		{
			App.parse(InArguments);
		}
		catch (const CLI::CallForHelp&)
		{
			bOutHelp = true;
			return true;
		}
		catch (const CLI::ExtrasError&)
		{
			OutError = DescribeExtra();
			return false;
		}
		catch (const CLI::ArgumentMismatch& Error)
		{
			OutError = DescribeMissingValue(Error.what());
			return false;
		}
		catch (const CLI::ParseError& Error)
		{
			OutError = std::string(Error.what()) + "; " + HelpHint + ".";
			return false;
		}
		return true;
	}

	/** Whether the program's own option InName was given. */
	bool WasGiven(const char* InName) const
	{
		return App.get_option(InName)->count() > 0;
	}

	/** The chosen command's row; null when none was named. */
	const FCommandSpec* GetCommand() const
	{
		const std::vector<const CLI::App*> Chosen = App.get_subcommands([](const CLI::App* Command)
			{
				return Command->parsed();
			});
		if (Chosen.empty())
		{
			return nullptr;
		}
		const std::string Name = Chosen.front()->get_name();
		return std::find_if(std::begin(Commands), std::end(Commands), [&Name](const FCommandSpec& Spec)
			{
				return Name == Spec.Name;
			});
	}

	/** The values of the chosen command's options that were given; a flag's value is empty. */
	std::map<std::string, std::string> GetValues(const FCommandSpec& InCommand) const
	{
		std::map<std::string, std::string> Values;
		const CLI::App* Command = App.get_subcommand(InCommand.Name);
		for (const FOptionSpec& Option : InCommand.Options)
		{
			const CLI::Option* Given = Command->get_option(Option.Name);
			if (Given->count() > 0)
			{
				Values[Option.Name] = Option.Kind == EValueKind::Flag ? std::string() : Given->as<std::string>();
			}
		}
		return Values;
	}

private:
	std::string DescribeExtra() const
	{
		const FCommandSpec* Command = GetCommand();
		const std::vector<std::string> Extra = App.remaining();
		const std::string First = Extra.empty() ? std::string() : Extra.front();
		if (!Command && (First.empty() || First.front() != '-'))
		{
			return "Unknown command \"" + First + "\"; " + HelpHint + ".";
		}
		return "Unknown option " + First + (Command ? std::string(" for ") + Command->Name : std::string()) + "; " + HelpHint + ".";
	}

	std::string DescribeMissingValue(const std::string& InMessage) const
	{
		// CLI11 names the option first: "--rate: 1 required ... missing".
		const std::string Name = InMessage.substr(0, InMessage.find(':'));
		if (Name == UrlOption)
		{
			return UrlMissing;
		}
		if (Name == ProjectOption)
		{
			return std::string(ProjectOption) + " needs the folder of a game project (the one holding Config/DefaultGame.ini); " + HelpHint + ".";
		}
		for (const FCommandSpec& Command : Commands)
		{
			for (const FOptionSpec& Option : Command.Options)
			{
				if (Name == Option.Name)
				{
					return Name + " needs a value (" + Option.Placeholder + "); " + HelpHint + ".";
				}
			}
		}
		return Name + " needs a value; " + HelpHint + ".";
	}

	CLI::App App{"Every speech service of the Vocalith plug-in from a terminal.", "vocalith"};
};
} // namespace

bool FCommandLine::Parse(const std::vector<std::string>& InArguments, FCommandLine& Out, std::string& OutError)
{
	Out = FCommandLine();
	FParser Parser(Out, Out.Arguments);
	bool bHelp = false;
	if (!Parser.Parse(InArguments, bHelp, OutError))
	{
		return false;
	}
	if (bHelp)
	{
		Out.Command = ECliCommand::Help;
		return true;
	}
	Out.bURLGiven = Parser.WasGiven(UrlOption);
	if (Out.URL.empty())
	{
		OutError = UrlMissing;
		return false;
	}
	// The plug-in appends paths that begin with "/", so a trailing slash would double it.
	while (Out.URL.size() > 1 && Out.URL.back() == '/')
	{
		Out.URL.pop_back();
	}

	const FCommandSpec* Command = Parser.GetCommand();
	if (!Command)
	{
		OutError = std::string("Name a command, for example `vocalith demo`; ") + HelpHint + ".";
		return false;
	}
	Out.Command = Command->Command;
	Out.Values = Parser.GetValues(*Command);
	const int ArgumentCount = static_cast<int>(Out.Arguments.size());
	if (ArgumentCount < Command->MinArguments || (Command->MaxArguments >= 0 && ArgumentCount > Command->MaxArguments))
	{
		OutError = DescribeArgumentCount(*Command);
		return false;
	}
	for (const FOptionSpec& Option : Command->Options)
	{
		const std::optional<std::string> Value = Out.GetText(Option.Name);
		if (Option.bRequired && !Value)
		{
			OutError = std::string(Command->Name) + " needs " + Option.Name + " " + Option.Placeholder + ", the WAV file to write.";
			return false;
		}
		if (const std::string Problem = Value ? CheckValue(Option, *Value) : std::string(); !Problem.empty())
		{
			OutError = Problem;
			return false;
		}
	}
	return true;
}

std::string FCommandLine::GetUsage()
{
	std::string Usage = "Usage: vocalith [--url URL] [--project DIR] [--json] COMMAND ...\n"
						"\n"
						"Commands:\n";
	for (const FCommandSpec& Command : Commands)
	{
		Usage += "  " + DescribeUsage(Command) + "\n";
	}
	return Usage + "\n"
	               "Options:\n"
	               "  --url URL      address of the speech server (default "
	       + DefaultURL + ", or the project's Server URL)\n"
	                      "  --project DIR  addresses, time limits and defaults from DIR/Config/DefaultGame.ini\n"
	                      "                 (Project Settings > Plugins > Vocalith)\n"
	                      "  --json         print each response record as one JSON object per line, and how a\n"
	                      "                 failed request ended\n"
	                      "  --device NAME  (listen) the capture device to record from, as `vocalith devices`\n"
	                      "                 lists them; --input FILE.wav makes a virtual microphone playing\n"
	                      "                 FILE the default device\n"
	                      "  --vad          (listen) end the session by itself once the speaker has stopped;\n"
	                      "                 on a terminal the microphone's level shows as a meter\n"
	                      "\n"
	                      "Exit status: 0 success, 1 the server reported a failure or the microphone failed,\n"
	                      "2 usage error or unreadable input file, 3 no server answered at the address.\n";
}

bool FCommandLine::HasFlag(const std::string& InOption) const
{
	return Values.count(InOption) != 0;
}

std::optional<std::string> FCommandLine::GetText(const std::string& InOption) const
{
	const auto Found = Values.find(InOption);
	return Found == Values.end() ? std::nullopt : std::optional<std::string>(Found->second);
}

std::optional<int> FCommandLine::GetInteger(const std::string& InOption) const
{
	const std::optional<std::string> Text = GetText(InOption);
	int Value = 0;
	return Text && std::from_chars(Text->data(), Text->data() + Text->size(), Value).ec == std::errc() ? std::optional<int>(Value) : std::nullopt;
}

std::optional<float> FCommandLine::GetNumber(const std::string& InOption) const
{
	const std::optional<std::string> Text = GetText(InOption);
	float Value = 0.0f;
	return Text && std::from_chars(Text->data(), Text->data() + Text->size(), Value).ec == std::errc() ? std::optional<float>(Value) : std::nullopt;
}
