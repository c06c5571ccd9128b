#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** Sample rate, channel count and length of a PCM WAV file. */
struct FWavInfo
{
	int SampleRate = 0;
	int Channels = 0;
	int BitsPerSample = 0;
	double DurationSeconds = 0.0;
};

/** Writes 16-bit little-endian mono PCM as a playable WAV file (a RIFF header in front of the samples). */
bool WriteWavFile(const std::string& InPath, const std::vector<std::uint8_t>& InPcm, int InSampleRate);

/** Reads the format and length of a PCM WAV file; nothing when the file is missing or is not a PCM WAV file. */
std::optional<FWavInfo> ReadWavInfo(const std::string& InPath);
