#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/**
 * Cuts a UTF-8 text into sentences: after ".", "!", "?" or ";" followed by a space, after the
 * Chinese marks "。！？；" and at line breaks. Marks stay with their sentence; surrounding
 * whitespace is trimmed and empty pieces are dropped.
 */
std::vector<std::string> SplitSentences(std::string_view Text);

/** Text without leading and trailing ASCII whitespace. */
std::string_view TrimWhitespace(std::string_view Text);
} // namespace VocalithServer
