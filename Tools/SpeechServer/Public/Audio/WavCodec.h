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
 * Reads a WAV file (with libsndfile): integer PCM of 8 to 32 bits or 32/64-bit float, rates
 * from 1 to 384 kHz and up to eight channels, which are averaged into one. A data chunk that
 * claims more bytes than the file holds (as streamed recorders write) is read as far as it
 * goes. On failure OutError says why.
 */
bool ReadWav(std::span<const uint8_t> Bytes, FMonoAudio& OutAudio, std::string& OutError);

/** A complete mono 16-bit PCM WAV file. */
std::vector<uint8_t> WriteWav(std::span<const int16_t> Samples, int SampleRate);
} // namespace VocalithServer
