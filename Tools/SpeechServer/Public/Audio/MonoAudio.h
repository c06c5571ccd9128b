#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace VocalithServer
{
/** Mono audio as floating-point samples in [-1, 1] at a known rate. */
struct FMonoAudio
{
	std::vector<float> Samples;
	int SampleRate = 0;

	double GetDurationSeconds() const { return SampleRate > 0 ? static_cast<double>(Samples.size()) / SampleRate : 0.0; }
};

/** Rounds to 16-bit samples, clipping at full scale. */
std::vector<int16_t> ToPcm16(std::span<const float> Samples);

std::vector<float> FromPcm16(std::span<const int16_t> Samples);

/** Reads little-endian 16-bit samples; an odd last byte is ignored. */
std::vector<int16_t> Pcm16FromBytes(std::span<const uint8_t> Bytes);

std::vector<uint8_t> BytesFromPcm16(std::span<const int16_t> Samples);
} // namespace VocalithServer
