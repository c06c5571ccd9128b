#include "TranscriptRepetition.h"

namespace VocalithServer
{
namespace
{
// A loop of this many tokens or more is cut after its first time; shorter ones after their second.
constexpr size_t LoopPhraseTokens = 3;
} // namespace

size_t CountTokensBeforeRepetition(std::span<const std::string_view> Tokens)
{
	for (size_t Begin = 1; Begin < Tokens.size(); ++Begin)
	{
		for (size_t Period = 1; Period <= Begin; ++Period)
		{
			// How far the tokens from Begin go on as the Period tokens before it did.
			size_t Matched = 0;
			while (Begin + Matched < Tokens.size() && Tokens[Begin + Matched] == Tokens[Begin - Period + Matched])
			{
				++Matched;
			}
			// A loop runs to the end of the decoding, but for a full stop; speech that repeats
			// itself goes on to something else.
			if (Begin + Matched + 1 < Tokens.size())
			{
				continue;
			}
			if (Period >= LoopPhraseTokens)
			{
				// Cut off by the token limit, a loop over the whole text ends in a part of it: more
				// than a short phrase or half of it, as a list may end in what it began with.
				const bool bRestarts = Period == Begin && (Matched > LoopPhraseTokens || 2 * Matched >= Period);
				if (Matched >= Period || bRestarts)
				{
					return Begin;
				}
			}
			else if (Matched >= 2 * Period)
			{
				return Begin + Period;
			}
		}
	}
	return Tokens.size();
}
} // namespace VocalithServer
