#include "MonoAudio.h"

#include <algorithm>
#include <cmath>

namespace VocalithServer
{
std::vector<int16_t> ToPcm16(std::span<const float> Samples)
{
	std::vector<int16_t> Pcm(Samples.size());
	std::transform(Samples.begin(), Samples.end(), Pcm.begin(), [](float Sample)
		{
			return static_cast<int16_t>(std::lround(std::clamp(Sample * 32767.0f, -32768.0f, 32767.0f)));
		});
	return Pcm;
}

std::vector<float> FromPcm16(std::span<const int16_t> Samples)
{
	std::vector<float> Audio(Samples.size());
	std::transform(Samples.begin(), Samples.end(), Audio.begin(), [](int16_t Sample)
		{
			return static_cast<float>(Sample) / 32768.0f;
		});
	return Audio;
}

std::vector<int16_t> Pcm16FromBytes(std::span<const uint8_t> Bytes)
{
	std::vector<int16_t> Samples(Bytes.size() / 2);
	for (size_t Index = 0; Index < Samples.size(); ++Index)
	{
		Samples[Index] = static_cast<int16_t>(Bytes[2 * Index] | (Bytes[2 * Index + 1] << 8));
	}
	return Samples;
}

std::vector<uint8_t> BytesFromPcm16(std::span<const int16_t> Samples)
{
	std::vector<uint8_t> Bytes(Samples.size() * 2);
	for (size_t Index = 0; Index < Samples.size(); ++Index)
	{
		const uint16_t Sample = static_cast<uint16_t>(Samples[Index]);
		Bytes[2 * Index] = static_cast<uint8_t>(Sample & 0xFF);
		Bytes[2 * Index + 1] = static_cast<uint8_t>(Sample >> 8);
	}
	return Bytes;
}
} // namespace VocalithServer
