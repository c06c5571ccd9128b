#include "WavCodec.h"

#include <cmath>
#include <cstdlib>

// What the server reads from a request, it can write as 16-bit WAV and read back at the same rate and length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::span<const uint8_t> Bytes(Data, Size);
	VocalithServer::LooksLikeWav(Bytes);
	VocalithServer::FMonoAudio Audio;
	std::string Error;
	if (!VocalithServer::ReadWav(Bytes, Audio, Error))
	{
		return 0;
	}
	for (const float Sample : Audio.Samples)
	{
		if (!std::isfinite(Sample))
		{
			return 0;
		}
	}
	const std::vector<uint8_t> Written = VocalithServer::WriteWav(VocalithServer::ToPcm16(Audio.Samples), Audio.SampleRate);
	VocalithServer::FMonoAudio Again;
	if (!VocalithServer::ReadWav(Written, Again, Error) || Again.SampleRate != Audio.SampleRate || Again.Samples.size() != Audio.Samples.size())
	{
		std::abort();
	}
	return 0;
}
