#pragma once

#include "TextPunctuator.h"

#include <memory>

namespace VocalithServer
{
/**
 * Punctuation by rules. English sentences get a capital first letter, "I" in capitals and a
 * final "?" when they open like a question ("what", "is", "can", ...) or "." otherwise.
 * Chinese sentences get "？" after a final question particle (吗, 呢) and "。" otherwise.
 * Marks already present are kept; sentences are those that SplitSentences finds.
 */
std::unique_ptr<ITextPunctuator> MakeRulePunctuator();
} // namespace VocalithServer
