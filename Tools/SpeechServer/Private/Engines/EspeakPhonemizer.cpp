#include "EspeakPhonemizer.h"

#include "EspeakProgram.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace VocalithServer
{
namespace
{
// Sent on a line of its own after each text: its phonemes, a line of their own too, end the answer.
// A word of no language, taken out of the texts, so that no text's last clause sounds like it.
constexpr std::string_view MarkerWord = "qxqxq";

// eSpeak NG answers a sentence in a few milliseconds; one that takes this long has hung.
constexpr std::chrono::seconds EspeakAnswerLimit(10);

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
	: Voice(std::move(EspeakVoice)), Program(std::make_unique<FEspeakProgram>())
{
}

FEspeakPhonemizer::~FEspeakPhonemizer() = default;

bool FEspeakPhonemizer::Start()
{
	Stop();
	// -q: phonemes only, no audio; -b 1: the input is UTF-8. Without --stdin the program speaks
	// each line as it comes and flushes its output after it.
	if (!Program->Start({"-q", "--ipa", "-b", "1", "-v", Voice}))
	{
		return false;
	}
	// The marker alone tells its phonemes, and that the program runs and answers.
	std::string Line;
	if (!Program->Write(std::string(MarkerWord) + '\n') || !ReadLine(Line) || TrimLine(Line).empty())
	{
		Stop();
		return false;
	}
	MarkerPhonemes = std::string(TrimLine(Line));
	return true;
}

bool FEspeakPhonemizer::Phonemize(std::string_view Text, std::string& OutPhonemes)
{
	if (!Program->IsRunning() && !Start())
	{
		return false;
	}
	OutPhonemes.clear();
	if (!Program->Write(ToInputLine(Text) + std::string(MarkerWord) + '\n'))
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
		if (Left.count() <= 0 || !Program->ReadSome(Unread, static_cast<int>(Left.count())))
		{
			return false;
		}
	}
}

void FEspeakPhonemizer::Stop()
{
	Program->End();
	Unread.clear();
}
} // namespace VocalithServer
