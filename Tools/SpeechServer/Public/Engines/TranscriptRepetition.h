#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace VocalithServer
{
/**
 * How many of a decoding's tokens to keep before it fell into a loop, as Whisper does when it
 * hears less than its full window. A loop runs on to the end of the text (but for a full stop):
 * a phrase of three tokens or more said again, or a start over from the beginning cut short by the
 * token limit (more than three tokens or half of it again), is cut off; a shorter phrase that
 * comes a third time is cut after its second ("five five" is said).
 */
size_t CountTokensBeforeRepetition(std::span<const std::string_view> Tokens);
} // namespace VocalithServer
