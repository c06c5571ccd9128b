#include "TextSentences.h"

#include <array>

namespace VocalithServer
{
namespace
{
constexpr std::array<std::string_view, 4> ChineseSentenceEnds = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x9B"};

bool IsSpace(char Character)
{
	return Character == ' ' || Character == '\t' || Character == '\r' || Character == '\n' || Character == '\f' || Character == '\v';
}
} // namespace

std::string_view TrimWhitespace(std::string_view Text)
{
	while (!Text.empty() && IsSpace(Text.front()))
	{
		Text.remove_prefix(1);
	}
	while (!Text.empty() && IsSpace(Text.back()))
	{
		Text.remove_suffix(1);
	}
	return Text;
}

std::vector<std::string> SplitSentences(std::string_view Text)
{
	std::vector<std::string> Sentences;
	size_t Start = 0;
	auto Cut = [&](size_t End)
	{
		const std::string_view Piece = TrimWhitespace(Text.substr(Start, End - Start));
		if (!Piece.empty())
		{
			Sentences.emplace_back(Piece);
		}
		Start = End;
	};
	for (size_t Index = 0; Index < Text.size(); ++Index)
	{
		const char Character = Text[Index];
		if (Character == '\n')
		{
			Cut(Index + 1);
			continue;
		}
		if ((Character == '.' || Character == '!' || Character == '?' || Character == ';') && (Index + 1 == Text.size() || IsSpace(Text[Index + 1])))
		{
			Cut(Index + 1);
			continue;
		}
		for (const std::string_view Mark : ChineseSentenceEnds)
		{
			if (Text.substr(Index, Mark.size()) == Mark)
			{
				Index += Mark.size() - 1;
				Cut(Index + 1);
				break;
			}
		}
	}
	Cut(Text.size());
	return Sentences;
}
} // namespace VocalithServer
