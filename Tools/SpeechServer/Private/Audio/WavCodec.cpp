#include "WavCodec.h"

#include <algorithm>
#include <cstring>

namespace VocalithServer
{
namespace
{
constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
constexpr int MaxChannels = 8;
constexpr uint32_t MinSampleRate = 1000;
constexpr uint32_t MaxSampleRate = 384000;

uint16_t ReadU16(const uint8_t* Data)
{
	return static_cast<uint16_t>(Data[0] | (Data[1] << 8));
}

uint32_t ReadU32(const uint8_t* Data)
{
	return static_cast<uint32_t>(Data[0]) | (static_cast<uint32_t>(Data[1]) << 8) | (static_cast<uint32_t>(Data[2]) << 16) | (static_cast<uint32_t>(Data[3]) << 24);
}

void AppendU16(std::vector<uint8_t>& Out, uint16_t Value)
{
	Out.push_back(static_cast<uint8_t>(Value & 0xFF));
	Out.push_back(static_cast<uint8_t>(Value >> 8));
}

void AppendU32(std::vector<uint8_t>& Out, uint32_t Value)
{
	for (int Shift = 0; Shift < 32; Shift += 8)
	{
		Out.push_back(static_cast<uint8_t>((Value >> Shift) & 0xFF));
	}
}

void AppendTag(std::vector<uint8_t>& Out, const char (&Tag)[5])
{
	for (int Index = 0; Index < 4; ++Index)
	{
		Out.push_back(static_cast<uint8_t>(Tag[Index]));
	}
}

struct FWavFormat
{
	uint16_t Format = 0;
	uint16_t Channels = 0;
	uint32_t SampleRate = 0;
	uint16_t BitsPerSample = 0;
};

float ReadSample(const uint8_t* Data, const FWavFormat& Format)
{
	if (Format.Format == FormatFloat)
	{
		if (Format.BitsPerSample == 32)
		{
			float Value;
			std::memcpy(&Value, Data, sizeof(Value));
			return Value;
		}
		double Value;
		std::memcpy(&Value, Data, sizeof(Value));
		return static_cast<float>(Value);
	}
	switch (Format.BitsPerSample)
	{
		case 8:
			return (static_cast<int>(Data[0]) - 128) / 128.0f;
		case 16:
			return static_cast<int16_t>(ReadU16(Data)) / 32768.0f;
		case 24:
		{
			const int32_t Value = static_cast<int32_t>((Data[0] << 8) | (Data[1] << 16) | (static_cast<uint32_t>(Data[2]) << 24)) >> 8;
			return Value / 8388608.0f;
		}
		default:
			return static_cast<float>(static_cast<int32_t>(ReadU32(Data)) / 2147483648.0);
	}
}

bool IsSupported(const FWavFormat& Format, std::string& OutError)
{
	const bool bPcm = Format.Format == FormatPcm && (Format.BitsPerSample == 8 || Format.BitsPerSample == 16 || Format.BitsPerSample == 24 || Format.BitsPerSample == 32);
	const bool bFloat = Format.Format == FormatFloat && (Format.BitsPerSample == 32 || Format.BitsPerSample == 64);
	if (!bPcm && !bFloat)
	{
		OutError = "unsupported WAV encoding (format " + std::to_string(Format.Format) + ", " + std::to_string(Format.BitsPerSample) + " bits)";
		return false;
	}
	if (Format.Channels < 1 || Format.Channels > MaxChannels)
	{
		OutError = "unsupported WAV channel count " + std::to_string(Format.Channels);
		return false;
	}
	if (Format.SampleRate < MinSampleRate || Format.SampleRate > MaxSampleRate)
	{
		OutError = "unsupported WAV sample rate " + std::to_string(Format.SampleRate);
		return false;
	}
	return true;
}
} // namespace

bool LooksLikeWav(std::span<const uint8_t> Bytes)
{
	return Bytes.size() >= 12 && std::memcmp(Bytes.data(), "RIFF", 4) == 0 && std::memcmp(Bytes.data() + 8, "WAVE", 4) == 0;
}

bool ReadWav(std::span<const uint8_t> Bytes, FMonoAudio& OutAudio, std::string& OutError)
{
	OutAudio = FMonoAudio();
	if (!LooksLikeWav(Bytes))
	{
		OutError = "not a WAV file";
		return false;
	}
	FWavFormat Format;
	bool bHaveFormat = false;
	size_t Offset = 12;
	while (Offset + 8 <= Bytes.size())
	{
		const uint8_t* Chunk = Bytes.data() + Offset;
		const uint64_t Available = Bytes.size() - Offset - 8;
		const uint64_t ChunkSize = ReadU32(Chunk + 4);
		if (std::memcmp(Chunk, "fmt ", 4) == 0)
		{
			if (ChunkSize < 16 || ChunkSize > Available)
			{
				OutError = "truncated WAV format chunk";
				return false;
			}
			Format.Format = ReadU16(Chunk + 8);
			Format.Channels = ReadU16(Chunk + 10);
			Format.SampleRate = ReadU32(Chunk + 12);
			Format.BitsPerSample = ReadU16(Chunk + 22);
			if (Format.Format == FormatExtensible && ChunkSize >= 40)
			{
				// The sub-format GUID starts with the plain format code.
				Format.Format = ReadU16(Chunk + 32);
			}
			bHaveFormat = true;
		}
		else if (std::memcmp(Chunk, "data", 4) == 0)
		{
			if (!bHaveFormat)
			{
				OutError = "WAV data chunk before format chunk";
				return false;
			}
			if (!IsSupported(Format, OutError))
			{
				return false;
			}
			const size_t FrameBytes = static_cast<size_t>(Format.Channels) * (Format.BitsPerSample / 8);
			const size_t DataBytes = static_cast<size_t>(std::min(ChunkSize, Available));
			const size_t Frames = DataBytes / FrameBytes;
			const uint8_t* Data = Chunk + 8;
			OutAudio.SampleRate = static_cast<int>(Format.SampleRate);
			OutAudio.Samples.resize(Frames);
			const size_t SampleBytes = Format.BitsPerSample / 8;
			for (size_t Frame = 0; Frame < Frames; ++Frame)
			{
				float Sum = 0.0f;
				for (int Channel = 0; Channel < Format.Channels; ++Channel)
				{
					Sum += ReadSample(Data + Frame * FrameBytes + Channel * SampleBytes, Format);
				}
				OutAudio.Samples[Frame] = Sum / Format.Channels;
			}
			return true;
		}
		// Chunks are padded to an even length.
		Offset += 8 + ChunkSize + (ChunkSize & 1);
	}
	OutError = bHaveFormat ? "WAV file has no data chunk" : "WAV file has no format chunk";
	return false;
}

std::vector<uint8_t> WriteWav(std::span<const int16_t> Samples, int SampleRate)
{
	const uint32_t DataBytes = static_cast<uint32_t>(Samples.size() * 2);
	std::vector<uint8_t> File;
	File.reserve(44 + DataBytes);
	AppendTag(File, "RIFF");
	AppendU32(File, 36 + DataBytes);
	AppendTag(File, "WAVE");
	AppendTag(File, "fmt ");
	AppendU32(File, 16);
	AppendU16(File, FormatPcm);
	AppendU16(File, 1);
	AppendU32(File, static_cast<uint32_t>(SampleRate));
	AppendU32(File, static_cast<uint32_t>(SampleRate) * 2);
	AppendU16(File, 2);
	AppendU16(File, 16);
	AppendTag(File, "data");
	AppendU32(File, DataBytes);
	const std::vector<uint8_t> Data = BytesFromPcm16(Samples);
	File.insert(File.end(), Data.begin(), Data.end());
	return File;
}
} // namespace VocalithServer
