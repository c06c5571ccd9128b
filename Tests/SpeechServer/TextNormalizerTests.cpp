#include "TextNormalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace VocalithServer
{
namespace
{
TEST(TextNormalizer, KeepsOrdinaryTextAndTamesOddText)
{
	struct FCase
	{
		const char* Name;
		std::string Input;
		std::string Expected;
	};
	const FCase Cases[] = {
		{"ordinary", "Hello there. How are you?", "Hello there. How are you?"},
		{"mark run", "Hello " + std::string(450, '!') + " world", "Hello !!! world"},
		{"mixed marks", []
			{
				std::string Text;
				for (int Index = 0; Index < 100; ++Index)
					Text += "!?;:,";
				return Text;
			}(),
			"!?;"},
		{"spaced marks", []
			{
				std::string Text;
				for (int Index = 0; Index < 1000; ++Index)
					Text += ". ";
				return Text;
			}(),
			". . ."},
		{"whitespace", " \t a \r\n\n  b\xC2\xA0\xE3\x80\x80 c ", "a\nb c"},
		{"control characters", std::string("He\0l\x01lo\x1B w\x7Forld\xE2\x80\x8B!", 20), "Hello world!"},
		{"malformed UTF-8", "caf\xC3 \xFF\xFEok \xE4\xBD\xA0\xE5\xA5\xBD", "caf ok \xE4\xBD\xA0\xE5\xA5\xBD"},
		{"long token", std::string(70, 'a'), std::string(32, 'a') + " " + std::string(32, 'a') + " " + std::string(6, 'a')},
		{"nothing speakable", "\x01\x02 \t\n", ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(NormalizeForSpeech(Case.Input), Case.Expected) << Case.Name;
	}
}

TEST(TextNormalizer, CutsLongSentencesAtWordsAndKeepsEveryWord)
{
	std::string Input;
	for (int Index = 0; Index < 300; ++Index)
	{
		Input += "word" + std::to_string(Index) + " ";
	}
	const std::string Output = NormalizeForSpeech(Input);
	std::istringstream Lines(Output);
	std::string Line;
	int LineCount = 0;
	while (std::getline(Lines, Line))
	{
		++LineCount;
		EXPECT_LE(Line.size(), 240u) << Line;
	}
	EXPECT_GT(LineCount, 5);
	std::string Rejoined = Output;
	std::replace(Rejoined.begin(), Rejoined.end(), '\n', ' ');
	EXPECT_EQ(Rejoined + " ", Input);
}
} // namespace
} // namespace VocalithServer
