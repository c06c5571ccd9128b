#include "Pcm16Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace
{
uint32_t ReadLittleEndian32(const unsigned char* Bytes)
{
	return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 | uint32_t(Bytes[3]) << 24;
}

uint16_t ReadLittleEndian16(const unsigned char* Bytes)
{
	return uint16_t(Bytes[0] | Bytes[1] << 8);
}

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatExtensible = 0xFFFE;

std::vector<int16_t> MixChannels(const FPcm16Audio& InAudio, int32_t NumChannels)
{
	const size_t Frames = InAudio.Samples.size() / size_t(InAudio.NumChannels);
	std::vector<int16_t> Mixed(Frames * size_t(NumChannels));
	for (size_t Frame = 0; Frame < Frames; ++Frame)
	{
		const int16_t* Source = &InAudio.Samples[Frame * size_t(InAudio.NumChannels)];
		int16_t* Target = &Mixed[Frame * size_t(NumChannels)];
		if (NumChannels == 1)
		{
			int32_t Sum = 0;
			for (int32_t Channel = 0; Channel < InAudio.NumChannels; ++Channel)
			{
				Sum += Source[Channel];
			}
			Target[0] = int16_t(Sum / InAudio.NumChannels);
		}
		else
		{
			for (int32_t Channel = 0; Channel < NumChannels; ++Channel)
			{
				Target[Channel] = InAudio.NumChannels == 1 ? Source[0] : Source[std::min(Channel, InAudio.NumChannels - 1)];
			}
		}
	}
	return Mixed;
}

std::vector<int16_t> Resample(const std::vector<int16_t>& Samples, int32_t NumChannels, int32_t FromRate, int32_t ToRate)
{
	const size_t InFrames = Samples.size() / size_t(NumChannels);
	const size_t OutFrames = size_t(uint64_t(InFrames) * uint64_t(ToRate) / uint64_t(FromRate));
	std::vector<int16_t> Out(OutFrames * size_t(NumChannels));
	for (size_t Frame = 0; Frame < OutFrames; ++Frame)
	{
		const double Position = double(Frame) * FromRate / ToRate;
		const size_t Left = std::min(size_t(Position), InFrames - 1);
		const size_t Right = std::min(Left + 1, InFrames - 1);
		const double Weight = Position - double(Left);
		for (int32_t Channel = 0; Channel < NumChannels; ++Channel)
		{
			const double Value = Samples[Left * size_t(NumChannels) + size_t(Channel)] * (1.0 - Weight) + Samples[Right * size_t(NumChannels) + size_t(Channel)] * Weight;
			Out[Frame * size_t(NumChannels) + size_t(Channel)] = int16_t(std::lround(std::clamp(Value, -32768.0, 32767.0)));
		}
	}
	return Out;
}
} // namespace

bool ReadPcm16Wav(const std::string& Path, FPcm16Audio& OutAudio, std::string& OutError)
{
	std::ifstream File(Path, std::ios::binary);
	if (!File)
	{
		OutError = "Cannot open " + Path;
		return false;
	}
	const std::vector<unsigned char> Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	if (Bytes.size() < 12 || std::memcmp(Bytes.data(), "RIFF", 4) != 0 || std::memcmp(Bytes.data() + 8, "WAVE", 4) != 0)
	{
		OutError = Path + " is not a WAV file";
		return false;
	}

	bool bHaveFormat = false;
	uint16_t Format = 0;
	uint16_t Channels = 0;
	uint32_t Rate = 0;
	uint16_t Bits = 0;
	size_t Offset = 12;
	while (Offset + 8 <= Bytes.size())
	{
		const unsigned char* Chunk = Bytes.data() + Offset;
		const size_t ChunkSize = ReadLittleEndian32(Chunk + 4);
		const size_t Body = Offset + 8;
		const size_t Available = std::min(ChunkSize, Bytes.size() - Body);
		if (std::memcmp(Chunk, "fmt ", 4) == 0 && Available >= 16)
		{
			Format = ReadLittleEndian16(Bytes.data() + Body);
			Channels = ReadLittleEndian16(Bytes.data() + Body + 2);
			Rate = ReadLittleEndian32(Bytes.data() + Body + 4);
			Bits = ReadLittleEndian16(Bytes.data() + Body + 14);
			if (Format == FormatExtensible && Available >= 26)
			{
				Format = ReadLittleEndian16(Bytes.data() + Body + 24);
			}
			bHaveFormat = true;
		}
		else if (std::memcmp(Chunk, "data", 4) == 0)
		{
			if (!bHaveFormat || Format != FormatPcm || Bits != 16 || Channels == 0 || Rate == 0 || Rate > uint32_t(std::numeric_limits<int32_t>::max()))
			{
				OutError = Path + " is not 16-bit PCM";
				return false;
			}
			OutAudio.SampleRate = int32_t(Rate);
			OutAudio.NumChannels = Channels;
			const size_t Frames = Available / (2u * Channels);
			OutAudio.Samples.resize(Frames * Channels);
			for (size_t Index = 0; Index < OutAudio.Samples.size(); ++Index)
			{
				OutAudio.Samples[Index] = int16_t(ReadLittleEndian16(Bytes.data() + Body + 2 * Index));
			}
			return true;
		}
		// Chunks are padded to an even length.
		Offset = Body + ChunkSize + (ChunkSize & 1);
	}
	OutError = Path + " has no audio data";
	return false;
}

FPcm16Audio ConvertPcm16(const FPcm16Audio& InAudio, int32_t SampleRate, int32_t NumChannels)
{
	FPcm16Audio Out;
	Out.SampleRate = SampleRate;
	Out.NumChannels = NumChannels;
	Out.Samples = InAudio.NumChannels == NumChannels ? InAudio.Samples : MixChannels(InAudio, NumChannels);
	if (InAudio.SampleRate != SampleRate && !Out.Samples.empty())
	{
		Out.Samples = Resample(Out.Samples, NumChannels, InAudio.SampleRate, SampleRate);
	}
	return Out;
}
