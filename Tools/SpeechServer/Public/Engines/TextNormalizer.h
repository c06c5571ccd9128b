#pragma once

#include <string>
#include <string_view>

namespace VocalithServer
{
/**
 * Text that any synthesizer can take, from any UTF-8 text: malformed bytes and control and
 * format characters dropped, whitespace runs made one space, a run of punctuation or symbols
 * kept to its first three, tokens cut to at most 32 characters and sentences to about 200,
 * with a line break wherever a sentence was cut. Empty when nothing speakable is left.
 */
std::string NormalizeForSpeech(std::string_view Text);
} // namespace VocalithServer
