#pragma once

#include "WavAudio.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VocalithTest
{
/** Samples that are never zero and differ from their neighbours, so that silence, a lost or a repeated sample shows. */
inline std::vector<int16_t> MakeAudibleSamples(size_t Count)
{
	std::vector<int16_t> Samples(Count);
	for (size_t Index = 0; Index < Count; ++Index)
	{
		Samples[Index] = int16_t(Index % 20000 + 1);
	}
	return Samples;
}

/** The samples as 16-bit little-endian PCM. */
inline std::vector<uint8_t> ToBytes(const std::vector<int16_t>& Samples)
{
	std::vector<uint8_t> Bytes(Samples.size() * 2);
	for (size_t Index = 0; Index < Samples.size(); ++Index)
	{
		Bytes[2 * Index] = uint8_t(Samples[Index]);
		Bytes[2 * Index + 1] = uint8_t(uint16_t(Samples[Index]) >> 8);
	}
	return Bytes;
}

/** The samples between the leading and the trailing silence (samples that are zero). */
inline std::vector<int16_t> TrimSilence(const std::vector<int16_t>& Samples)
{
	size_t First = 0;
	size_t End = Samples.size();
	while (First < End && Samples[First] == 0)
	{
		++First;
	}
	while (End > First && Samples[End - 1] == 0)
	{
		--End;
	}
	return std::vector<int16_t>(Samples.begin() + std::ptrdiff_t(First), Samples.begin() + std::ptrdiff_t(End));
}

/** The samples of a 16-bit WAV file; none when it cannot be read. */
inline std::vector<int16_t> ReadWavSamples(const std::filesystem::path& Path)
{
	std::ifstream File(Path, std::ios::binary);
	const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
	std::string Problem;
	const std::optional<VocalithWire::FWavAudio> Audio = VocalithWire::ReadWav(Bytes, Problem);
	return Audio ? Audio->Samples : std::vector<int16_t>();
}
} // namespace VocalithTest
