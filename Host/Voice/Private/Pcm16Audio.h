#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Signed 16-bit samples, channels interleaved. */
struct FPcm16Audio
{
	int32_t SampleRate = 0;
	int32_t NumChannels = 0;
	std::vector<int16_t> Samples;
};

/** Reads a PCM 16-bit WAV file (any rate, any channel count); false with a reason otherwise. */
bool ReadPcm16Wav(const std::string& Path, FPcm16Audio& OutAudio, std::string& OutError);

/**
 * The audio at another rate and channel count: channels are averaged down to mono or copied up
 * from mono, and the rate is changed by linear interpolation. Same rate and channels give the
 * samples unchanged.
 */
FPcm16Audio ConvertPcm16(const FPcm16Audio& InAudio, int32_t SampleRate, int32_t NumChannels);
