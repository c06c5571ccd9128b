#include "WavFile.h"

#include <array>
#include <cstring>
#include <fstream>

namespace
{
constexpr int PcmFormat = 1;
constexpr int BytesPerSample = 2;

void PutLittleEndian(std::vector<std::uint8_t>& Out, std::uint32_t Value, int ByteCount)
{
	for (int Index = 0; Index < ByteCount; ++Index)
	{
		Out.push_back(static_cast<std::uint8_t>(Value >> (8 * Index)));
	}
}

std::uint32_t GetLittleEndian(const std::uint8_t* Bytes, int ByteCount)
{
	std::uint32_t Value = 0;
	for (int Index = ByteCount - 1; Index >= 0; --Index)
	{
		Value = (Value << 8) | Bytes[Index];
	}
	return Value;
}
} // namespace

bool WriteWavFile(const std::string& InPath, const std::vector<std::uint8_t>& InPcm, int InSampleRate)
{
	// An odd trailing byte is half a sample; a player would read it as noise.
	const std::uint32_t DataSize = static_cast<std::uint32_t>(InPcm.size() & ~static_cast<std::size_t>(1));
	std::vector<std::uint8_t> Header;
	Header.insert(Header.end(), {'R', 'I', 'F', 'F'});
	PutLittleEndian(Header, 36 + DataSize, 4);
	Header.insert(Header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	PutLittleEndian(Header, 16, 4);
	PutLittleEndian(Header, PcmFormat, 2);
	PutLittleEndian(Header, 1, 2);
	PutLittleEndian(Header, static_cast<std::uint32_t>(InSampleRate), 4);
	PutLittleEndian(Header, static_cast<std::uint32_t>(InSampleRate * BytesPerSample), 4);
	PutLittleEndian(Header, BytesPerSample, 2);
	PutLittleEndian(Header, 8 * BytesPerSample, 2);
	Header.insert(Header.end(), {'d', 'a', 't', 'a'});
	PutLittleEndian(Header, DataSize, 4);

	std::ofstream File(InPath, std::ios::binary | std::ios::trunc);
	File.write(reinterpret_cast<const char*>(Header.data()), static_cast<std::streamsize>(Header.size()));
	File.write(reinterpret_cast<const char*>(InPcm.data()), DataSize);
	return static_cast<bool>(File.flush());
}

std::optional<FWavInfo> ReadWavInfo(const std::string& InPath)
{
	std::ifstream File(InPath, std::ios::binary);
	std::array<std::uint8_t, 12> Riff{};
	if (!File.read(reinterpret_cast<char*>(Riff.data()), Riff.size()) || std::memcmp(Riff.data(), "RIFF", 4) != 0 || std::memcmp(Riff.data() + 8, "WAVE", 4) != 0)
	{
		return std::nullopt;
	}

	FWavInfo Info;
	std::uint32_t ByteRate = 0;
	std::array<std::uint8_t, 8> ChunkHeader{};
	while (File.read(reinterpret_cast<char*>(ChunkHeader.data()), ChunkHeader.size()))
	{
		const std::uint32_t ChunkSize = GetLittleEndian(ChunkHeader.data() + 4, 4);
		if (std::memcmp(ChunkHeader.data(), "fmt ", 4) == 0 && ChunkSize >= 16)
		{
			// Only the first 16 bytes matter; the size is the file's claim and may be anything.
			std::array<std::uint8_t, 16> Format{};
			if (!File.read(reinterpret_cast<char*>(Format.data()), Format.size()) || GetLittleEndian(Format.data(), 2) != PcmFormat)
			{
				return std::nullopt;
			}
			File.seekg(ChunkSize - Format.size(), std::ios::cur);
			Info.Channels = static_cast<int>(GetLittleEndian(Format.data() + 2, 2));
			Info.SampleRate = static_cast<int>(GetLittleEndian(Format.data() + 4, 4));
			ByteRate = GetLittleEndian(Format.data() + 8, 4);
			Info.BitsPerSample = static_cast<int>(GetLittleEndian(Format.data() + 14, 2));
		}
		else if (std::memcmp(ChunkHeader.data(), "data", 4) == 0)
		{
			if (ByteRate == 0)
			{
				return std::nullopt;
			}
			Info.DurationSeconds = static_cast<double>(ChunkSize) / ByteRate;
			return Info;
		}
		else
		{
			// Chunks are padded to an even size.
			File.seekg(ChunkSize + (ChunkSize & 1), std::ios::cur);
		}
	}
	return std::nullopt;
}
