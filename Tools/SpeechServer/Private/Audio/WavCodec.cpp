#include "WavCodec.h"

#include "WavAudio.h"

#include <cstring>

namespace VocalithServer
{
namespace
{
constexpr int MaxChannels = 8;
constexpr int MinSampleRate = 1000;
constexpr int MaxSampleRate = 384000;
} // namespace

bool LooksLikeWav(std::span<const uint8_t> Bytes)
{
	return Bytes.size() >= 12 && std::memcmp(Bytes.data(), "RIFF", 4) == 0 && std::memcmp(Bytes.data() + 8, "WAVE", 4) == 0;
}

bool ReadWav(std::span<const uint8_t> Bytes, FMonoAudio& OutAudio, std::string& OutError)
{
	OutAudio = FMonoAudio();
	std::string Problem;
	std::optional<VocalithWire::FMonoWav> Wav = VocalithWire::ReadWavAsMono(Bytes, Problem);
	if (!Wav)
	{
		OutError = "the data " + Problem;
		return false;
	}
	const VocalithWire::FWavInfo& Info = Wav->Info;
	if (Info.Channels > MaxChannels)
	{
		OutError = "unsupported WAV channel count " + std::to_string(Info.Channels);
		return false;
	}
	if (Info.SampleRate < MinSampleRate || Info.SampleRate > MaxSampleRate)
	{
		OutError = "unsupported WAV sample rate " + std::to_string(Info.SampleRate);
		return false;
	}
	OutAudio.SampleRate = Info.SampleRate;
	OutAudio.Samples = std::move(Wav->Samples);
	return true;
}

std::vector<uint8_t> WriteWav(std::span<const int16_t> Samples, int SampleRate)
{
	return VocalithWire::WriteWav({SampleRate, 1, std::vector<int16_t>(Samples.begin(), Samples.end())});
}
} // namespace VocalithServer
