#pragma once

#include "MonoAudio.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace VocalithServer
{
/** True when Bytes start like a RIFF/WAVE file. */
bool LooksLikeWav(std::span<const uint8_t> Bytes);

/**
 * Reads a WAV file: integer PCM of 8, 16, 24 or 32 bits or 32/64-bit float, any rate and
 * up to eight channels, which are averaged into one. A data chunk that claims more bytes
 * than the file holds (as streamed recorders write) is read as far as it goes.
 * On failure OutError says why.
 */
bool ReadWav(std::span<const uint8_t> Bytes, FMonoAudio& OutAudio, std::string& OutError);

/** A complete mono 16-bit PCM WAV file. */
std::vector<uint8_t> WriteWav(std::span<const int16_t> Samples, int SampleRate);
} // namespace VocalithServer
