#pragma once

#include <string>
#include <string_view>

namespace VocalithServer
{
/** Calls OnCharacter with each code point of Text; malformed and overlong sequences are skipped. */
template<typename TFunction>
void ForEachUtf8Character(std::string_view Text, TFunction&& OnCharacter);

/** Appends Character to Out as UTF-8. */
void AppendUtf8(char32_t Character, std::string& Out);

/** ASCII punctuation and symbols and their Unicode kin (marks, currency, arrows, emoji): what is not a letter, digit or space. */
bool IsPunctuationOrSymbol(char32_t Character);

/** Decodes one code point at Text[Index], moving Index past it; returns U+FFFD and moves one byte for a malformed sequence. */
char32_t DecodeUtf8(std::string_view Text, size_t& Index);

template<typename TFunction>
void ForEachUtf8Character(std::string_view Text, TFunction&& OnCharacter)
{
	size_t Index = 0;
	while (Index < Text.size())
	{
		const char32_t Character = DecodeUtf8(Text, Index);
		if (Character != 0xFFFD)
		{
			OnCharacter(Character);
		}
	}
}
} // namespace VocalithServer
