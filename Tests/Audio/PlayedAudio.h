#pragma once

#include "HostAudioDevice.h"
#include "VoiceTestProject.h"

#include <cstdint>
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

/** A game project whose audio device writes what it plays into Played.wav in the given output format. */
class FPlayedAudioProject
{
public:
	FPlayedAudioProject(int32_t SampleRate, int32_t NumChannels, bool bFasterThanRealTime)
	{
		Project.SetEngineConfig("[Audio]\nOutputFile=Played.wav\nSampleRate=" + std::to_string(SampleRate) + "\nNumChannels=" + std::to_string(NumChannels) + "\nbFasterThanRealTime=" + (bFasterThanRealTime ? "true" : "false") + "\n");
	}

	/** The samples of Played.wav once the device has closed it (the 44-byte header of the device's writer skipped). */
	std::vector<int16_t> ReadPlayed() const
	{
		if (!FHostAudioDevice::Get().WaitUntilClosed(10.0))
		{
			return {};
		}
		std::ifstream File(Project.GetFolder() / "Played.wav", std::ios::binary);
		const std::vector<char> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
		std::vector<int16_t> Samples;
		for (size_t Index = 44; Index + 1 < Bytes.size(); Index += 2)
		{
			Samples.push_back(int16_t(uint16_t(uint8_t(Bytes[Index])) | uint16_t(uint8_t(Bytes[Index + 1])) << 8));
		}
		return Samples;
	}

	const std::filesystem::path& GetFolder() const { return Project.GetFolder(); }

private:
	FTestProject Project;
};
} // namespace VocalithTest
