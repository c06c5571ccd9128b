#include "CommandLine.h"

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
};

struct FOptionSpec
{
	const char* Name;
	EValueKind Kind;
	const char* Placeholder;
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
	std::initializer_list<const char*> Required;
};

const FCommandSpec Commands[] = {
    {"recognize", ECliCommand::Recognize, 1, 1, "FILE", {{"--format", EValueKind::Text, "wav|pcm"}, {"--rate", EValueKind::Integer, "HZ"}, {"--lang", EValueKind::Text, "LANG"}, {"--no-punc", EValueKind::Flag, ""}}, {}},
    {"synthesize", ECliCommand::Synthesize, 1, 1, "TEXT", {{"--out", EValueKind::Text, "FILE"}, {"--speaker", EValueKind::Integer, "N"}, {"--speed", EValueKind::Number, "X"}, {"--volume", EValueKind::Number, "X"}, {"--rate", EValueKind::Integer, "HZ"}, {"--save-path", EValueKind::Text, "PATH"}}, {"--out"}},
    {"classify", ECliCommand::Classify, 1, 1, "FILE", {{"--topk", EValueKind::Integer, "N"}}, {}},
    {"punctuate", ECliCommand::Punctuate, 1, 1, "TEXT", {}, {}},
    {"stream-synthesize", ECliCommand::StreamSynthesize, 1, 1, "TEXT", {{"--out", EValueKind::Text, "FILE"}, {"--speaker", EValueKind::Integer, "N"}, {"--stream-url", EValueKind::Text, "URL"}}, {"--out"}},
    {"listen", ECliCommand::Listen, 0, 0, "", {{"--input", EValueKind::Text, "FILE.wav"}, {"--seconds", EValueKind::Number, "N"}}, {}},
    {"speak", ECliCommand::Speak, 1, -1, "TEXT", {{"--out", EValueKind::Text, "FILE"}, {"--speaker", EValueKind::Integer, "N"}}, {"--out"}},
    {"demo", ECliCommand::Demo, 0, 0, "", {}, {}},
};

const char* const HelpHint = "run `vocalith --help` for the commands and their options";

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

const FCommandSpec* FindCommand(const std::string& InName)
{
	const auto Found = std::find_if(std::begin(Commands), std::end(Commands), [&InName](const FCommandSpec& Spec)
	                                {
		                                return InName == Spec.Name;
	                                });
	return Found == std::end(Commands) ? nullptr : Found;
}

const FOptionSpec* FindOption(const FCommandSpec& InCommand, const std::string& InName)
{
	const auto Found = std::find_if(InCommand.Options.begin(), InCommand.Options.end(), [&InName](const FOptionSpec& Spec)
	                                {
		                                return InName == Spec.Name;
	                                });
	return Found == InCommand.Options.end() ? nullptr : Found;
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
} // namespace

bool FCommandLine::Parse(const std::vector<std::string>& InArguments, FCommandLine& Out, std::string& OutError)
{
	Out = FCommandLine();
	const FCommandSpec* Command = nullptr;
	bool bHelp = false;
	for (std::size_t Index = 0; Index < InArguments.size(); ++Index)
	{
		const std::string& Argument = InArguments[Index];
		const bool bHasNext = Index + 1 < InArguments.size();
		if (Argument == "--help" || Argument == "-h")
		{
			bHelp = true;
		}
		else if (Argument == "--json")
		{
			Out.bJson = true;
		}
		else if (Argument == "--url")
		{
			if (!bHasNext)
			{
				OutError = "--url needs an address, for example --url http://127.0.0.1:8000.";
				return false;
			}
			// The plug-in appends paths that begin with "/", so a trailing slash would double it.
			Out.URL = InArguments[++Index];
			while (Out.URL.size() > 1 && Out.URL.back() == '/')
			{
				Out.URL.pop_back();
			}
		}
		else if (Argument.size() > 2 && Argument.rfind("--", 0) == 0)
		{
			const FOptionSpec* Option = Command ? FindOption(*Command, Argument) : nullptr;
			if (!Option)
			{
				OutError = "Unknown option " + Argument + (Command ? std::string(" for ") + Command->Name : std::string()) + "; " + HelpHint + ".";
				return false;
			}
			if (Option->Kind == EValueKind::Flag)
			{
				Out.Values[Argument] = "";
				continue;
			}
			if (!bHasNext)
			{
				OutError = Argument + " needs a value (" + Option->Placeholder + "); " + HelpHint + ".";
				return false;
			}
			const std::string& Value = InArguments[++Index];
			if (Option->Kind == EValueKind::Integer && !IsWholeNumber(Value))
			{
				OutError = Argument + " needs a whole number (" + Option->Placeholder + "), not \"" + Value + "\".";
				return false;
			}
			if (Option->Kind == EValueKind::Number && !IsNumber(Value))
			{
				OutError = Argument + " needs a number (" + Option->Placeholder + "), not \"" + Value + "\".";
				return false;
			}
			Out.Values[Argument] = Value;
		}
		else if (!Command)
		{
			Command = FindCommand(Argument);
			if (!Command)
			{
				OutError = "Unknown command \"" + Argument + "\"; " + HelpHint + ".";
				return false;
			}
			Out.Command = Command->Command;
		}
		else
		{
			Out.Arguments.push_back(Argument);
		}
	}

	if (bHelp)
	{
		Out.Command = ECliCommand::Help;
		return true;
	}
	if (!Command)
	{
		OutError = std::string("Name a command, for example `vocalith demo`; ") + HelpHint + ".";
		return false;
	}
	const int ArgumentCount = static_cast<int>(Out.Arguments.size());
	if (ArgumentCount < Command->MinArguments || (Command->MaxArguments >= 0 && ArgumentCount > Command->MaxArguments))
	{
		OutError = DescribeArgumentCount(*Command);
		return false;
	}
	for (const char* Required : Command->Required)
	{
		if (!Out.HasFlag(Required))
		{
			OutError = std::string(Command->Name) + " needs " + Required + " FILE, the WAV file to write.";
			return false;
		}
	}
	if (const std::optional<std::string> Format = Out.GetText("--format"); Format && *Format != "wav" && *Format != "pcm")
	{
		OutError = "--format takes wav or pcm, not \"" + *Format + "\".";
		return false;
	}
	return true;
}

const char* FCommandLine::GetUsage()
{
	return "Usage: vocalith [--url URL] [--json] COMMAND ...\n"
	       "\n"
	       "Commands:\n"
	       "  recognize FILE [--format wav|pcm] [--rate HZ] [--lang LANG] [--no-punc]\n"
	       "  synthesize TEXT --out FILE [--speaker N] [--speed X] [--volume X] [--rate HZ] [--save-path PATH]\n"
	       "  classify FILE [--topk N]\n"
	       "  punctuate TEXT\n"
	       "  stream-synthesize TEXT --out FILE [--speaker N] [--stream-url URL]\n"
	       "  listen [--input FILE.wav] [--seconds N]\n"
	       "  speak TEXT... --out FILE [--speaker N]\n"
	       "  demo\n"
	       "\n"
	       "Options:\n"
	       "  --url URL   address of the speech server (default http://127.0.0.1:8000)\n"
	       "  --json      print each response record as one JSON object per line\n"
	       "\n"
	       "Exit status: 0 success, 1 the server reported a failure, 2 usage error or unreadable\n"
	       "input file, 3 no server answered at the address.\n";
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
