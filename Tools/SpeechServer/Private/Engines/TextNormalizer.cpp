#include "TextNormalizer.h"

#include "Utf8Text.h"

#include <algorithm>

namespace VocalithServer
{
namespace
{
// Flite corrupts its heap on a few hundred marks in one token; a few convey all there is to say.
constexpr int MaxMarkRun = 3;
constexpr int MaxTokenCharacters = 32;
constexpr int MaxSentenceCharacters = 200;

bool IsDropped(char32_t Character)
{
	return (Character < 0x20 && Character != '\t' && Character != '\n' && Character != '\r') || (Character >= 0x7F && Character < 0xA0) || Character == 0xAD
	       || (Character >= 0x200B && Character <= 0x200F) || (Character >= 0x202A && Character <= 0x202E) || (Character >= 0x2060 && Character <= 0x206F)
	       || Character == 0xFEFF || (Character >= 0xFFF0 && Character <= 0xFFFF) || (Character >= 0xE000 && Character <= 0xF8FF) || Character >= 0xF0000;
}

bool IsLineBreak(char32_t Character)
{
	return Character == '\n' || Character == '\r' || Character == 0x2028 || Character == 0x2029;
}

bool IsSpace(char32_t Character)
{
	return Character == ' ' || Character == '\t' || Character == 0xA0 || Character == 0x1680 || (Character >= 0x2000 && Character <= 0x200A) || Character == 0x202F
	       || Character == 0x205F || Character == 0x3000;
}

bool EndsSentence(char32_t Character)
{
	return Character == '.' || Character == '!' || Character == '?' || Character == ';' || Character == 0x3002 || Character == 0xFF01 || Character == 0xFF1F
	       || Character == 0xFF1B;
}

/** Builds the normalised text one character at a time. */
class FNormalizedTextBuilder
{
public:
	void AddCharacter(char32_t Character)
	{
		const bool bMark = IsPunctuationOrSymbol(Character);
		MarkRun = bMark ? MarkRun + 1 : 0;
		bTokenAllMarks = bMark && (TokenCharacters == 0 || bTokenAllMarks);
		if (MarkRun > MaxMarkRun)
		{
			return;
		}
		if (PendingBreak != EBreak::None)
		{
			FlushBreak();
		}
		if (TokenCharacters == MaxTokenCharacters)
		{
			EndToken(EBreak::Space);
			FlushBreak();
		}
		AppendUtf8(Character, Text);
		++TokenCharacters;
		++SentenceCharacters;
		// Chinese sentence marks need no space after them to end a sentence.
		bLastEndsSentence = EndsSentence(Character);
		if (Character >= 0x3000 && bLastEndsSentence)
		{
			SentenceCharacters = 0;
		}
	}

	void AddSpace() { EndToken(EBreak::Space); }
	void AddLineBreak() { EndToken(EBreak::Line); }

	std::string Finish() { return std::move(Text); }

private:
	enum class EBreak
	{
		None,
		Space,
		Line
	};

	void EndToken(EBreak Break)
	{
		if (TokenCharacters > 0)
		{
			// A sentence that did not end by itself is cut at the first token end past the limit.
			if (!bLastEndsSentence && SentenceCharacters >= MaxSentenceCharacters)
			{
				Break = EBreak::Line;
			}
			if (bLastEndsSentence || Break == EBreak::Line)
			{
				SentenceCharacters = 0;
			}
			TokenCharacters = 0;
			// Tokens of marks alone (". . . .") make one run with the marks before them.
			if (!bTokenAllMarks)
			{
				MarkRun = 0;
			}
		}
		PendingBreak = std::max(PendingBreak, Break);
	}

	void FlushBreak()
	{
		if (!Text.empty())
		{
			Text += PendingBreak == EBreak::Line ? '\n' : ' ';
		}
		PendingBreak = EBreak::None;
	}

	std::string Text;
	EBreak PendingBreak = EBreak::None;
	int MarkRun = 0;
	int TokenCharacters = 0;
	int SentenceCharacters = 0;
	bool bLastEndsSentence = false;
	bool bTokenAllMarks = false;
};
} // namespace

std::string NormalizeForSpeech(std::string_view Text)
{
	FNormalizedTextBuilder Builder;
	ForEachUtf8Character(Text, [&Builder](char32_t Character)
		{
			if (IsDropped(Character))
			{
				return;
			}
			if (IsLineBreak(Character))
			{
				Builder.AddLineBreak();
			}
			else if (IsSpace(Character))
			{
				Builder.AddSpace();
			}
			else
			{
				Builder.AddCharacter(Character);
			}
		});
	return Builder.Finish();
}
} // namespace VocalithServer
