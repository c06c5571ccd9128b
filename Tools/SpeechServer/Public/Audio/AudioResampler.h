#pragma once

#include <span>
#include <vector>

namespace VocalithServer
{
/**
 * Band-limited resampling (libsoxr, high quality). Going down in rate filters out what the
 * new rate cannot carry, so speech recorded at 44.1 or 48 kHz reaches the recognizer clean.
 * Equal rates return a copy.
 */
std::vector<float> ResampleAudio(std::span<const float> Samples, int InRate, int OutRate);
} // namespace VocalithServer
