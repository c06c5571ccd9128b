// The command-line program reads a WAV file twice: its own look at the format and length
// before a session (and at a synthesis answer's audio), then the host's virtual microphone
// reading the samples at the rates the capture asks for.
#include "FuzzFile.h"
#include "Pcm16Audio.h"
#include "WavAudio.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const VocalithFuzz::FMemoryFile File(Data, Size);
	std::string Problem;
	if (const std::optional<VocalithWire::FWavInfo> Info = VocalithWire::InspectWavFile(File.GetPath(), Problem); Info && (Info->Channels < 1 || Info->SampleRate < 1 || Info->Frames < 1))
	{
		std::abort();
	}
	if (const std::optional<VocalithWire::FWavAudio> Read = VocalithWire::ReadWav({Data, Size}, Problem); Read && Read->Samples.size() % size_t(Read->Channels) != 0)
	{
		std::abort();
	}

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
