// The command-line program reads a WAV file twice: its own look at the format and length
// before a session, then the host's virtual microphone reading the samples at the rates the
// capture asks for.
#include "FuzzFile.h"
#include "Pcm16Audio.h"
#include "WavFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const VocalithFuzz::FMemoryFile File(Data, Size);
	ReadWavInfo(File.GetPath());

	FPcm16Audio Audio;
	std::string Error;
	if (!ReadPcm16Wav(File.GetPath(), Audio, Error))
	{
		return 0;
	}
	if (Audio.NumChannels < 1 || Audio.SampleRate < 1 || Audio.Samples.size() % size_t(Audio.NumChannels) != 0)
	{
		std::abort();
	}
	for (const int32_t Channels : {1, 2})
	{
		const FPcm16Audio Converted = ConvertPcm16(Audio, 16000, Channels);
		if (Converted.Samples.size() % size_t(Channels) != 0)
		{
			std::abort();
		}
	}
	return 0;
}
