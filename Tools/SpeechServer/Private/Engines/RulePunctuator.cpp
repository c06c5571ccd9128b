#include "RulePunctuator.h"

#include "TextSentences.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace VocalithServer
{
namespace
{
constexpr std::array<std::string_view, 39> QuestionOpeners = {
	"what", "who", "whom", "whose", "where", "when", "why", "how", "which",
	"is", "are", "am", "was", "were", "do", "does", "did", "can", "could",
	"will", "would", "shall", "should", "may", "might", "must", "have", "has", "had",
	"isn't", "aren't", "don't", "doesn't", "didn't", "can't", "won't", "wouldn't", "shouldn't", "haven't"};

constexpr std::array<std::string_view, 2> ChineseQuestionParticles = {"\xE5\x90\x97", "\xE5\x91\xA2"};
constexpr std::string_view ChineseFullStop = "\xE3\x80\x82";
constexpr std::string_view ChineseQuestionMark = "\xEF\xBC\x9F";
constexpr std::array<std::string_view, 6> ChineseFinalMarks = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x9B", "\xE2\x80\xA6", "\xEF\xBC\x8C"};

// CJK unified ideographs are encoded as three bytes with a lead byte from E4 to E9.
bool ContainsChinese(std::string_view Text)
{
	return std::any_of(Text.begin(), Text.end(), [](char Character)
		{
			const unsigned char Byte = static_cast<unsigned char>(Character);
			return Byte >= 0xE4 && Byte <= 0xE9;
		});
}

bool EndsWithAny(std::string_view Text, std::span<const std::string_view> Endings)
{
	return std::any_of(Endings.begin(), Endings.end(), [Text](std::string_view Ending)
		{
			return Text.ends_with(Ending);
		});
}

std::string Lowercase(std::string_view Text)
{
	std::string Lower(Text);
	std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char Character)
		{
			return static_cast<char>(std::tolower(Character));
		});
	return Lower;
}

bool IsWordCharacter(char Character)
{
	return std::isalnum(static_cast<unsigned char>(Character)) || Character == '\'';
}

std::string_view FirstWordOf(std::string_view Text)
{
	const auto Start = std::find_if(Text.begin(), Text.end(), IsWordCharacter);
	const auto End = std::find_if_not(Start, Text.end(), IsWordCharacter);
	return Text.substr(Start - Text.begin(), End - Start);
}

std::string PunctuateChinese(std::string_view Sentence)
{
	std::string Result(Sentence);
	if (EndsWithAny(Sentence, ChineseFinalMarks))
	{
		return Result;
	}
	// A Western mark at the end of a Chinese sentence becomes its full-width form.
	if (Result.ends_with('.') || Result.ends_with('?'))
	{
		const bool bQuestion = Result.back() == '?';
		Result.pop_back();
		return Result + std::string(bQuestion ? ChineseQuestionMark : ChineseFullStop);
	}
	return Result + std::string(EndsWithAny(Sentence, ChineseQuestionParticles) ? ChineseQuestionMark : ChineseFullStop);
}

std::string PunctuateEnglish(std::string_view Sentence)
{
	std::string Result;
	Result.reserve(Sentence.size() + 1);
	size_t Index = 0;
	while (Index < Sentence.size())
	{
		if (!IsWordCharacter(Sentence[Index]))
		{
			Result += Sentence[Index++];
			continue;
		}
		size_t End = Index;
		while (End < Sentence.size() && IsWordCharacter(Sentence[End]))
		{
			++End;
		}
		std::string Word(Sentence.substr(Index, End - Index));
		const std::string Lower = Lowercase(Word);
		if (Lower == "i" || Lower.starts_with("i'"))
		{
			Word[0] = 'I';
		}
		Result += Word;
		Index = End;
	}
	const auto FirstLetter = std::find_if(Result.begin(), Result.end(), [](unsigned char Character)
		{
			return std::isalpha(Character);
		});
	if (FirstLetter != Result.end())
	{
		*FirstLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(*FirstLetter)));
	}
	const char Last = Result.empty() ? '\0' : Result.back();
	if (Last == '.' || Last == '!' || Last == '?' || Last == ';' || Last == ':')
	{
		return Result;
	}
	if (Last == ',')
	{
		Result.pop_back();
	}
	const std::string FirstWord = Lowercase(FirstWordOf(Result));
	const bool bQuestion = std::find(QuestionOpeners.begin(), QuestionOpeners.end(), FirstWord) != QuestionOpeners.end();
	return Result + (bQuestion ? "?" : ".");
}

class FRulePunctuator final : public ITextPunctuator
{
public:
	std::string Restore(std::string_view Text) const override
	{
		std::string Result;
		bool bPreviousChinese = false;
		for (const std::string& Sentence : SplitSentences(Text))
		{
			const bool bChinese = ContainsChinese(Sentence);
			if (!Result.empty() && !(bChinese && bPreviousChinese))
			{
				Result += ' ';
			}
			Result += bChinese ? PunctuateChinese(Sentence) : PunctuateEnglish(Sentence);
			bPreviousChinese = bChinese;
		}
		return Result;
	}
};
} // namespace

std::unique_ptr<ITextPunctuator> MakeRulePunctuator()
{
	return std::make_unique<FRulePunctuator>();
}
} // namespace VocalithServer
