#include "AudioOutput.h"
#include "Audio.h"
#include "RealTimePace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;

class FWavFileOutput final : public IAudioOutput
{
public:
	FWavFileOutput(FILE* InFile, int32 InSampleRate, int32 InNumChannels, bool bFasterThanRealTime)
		: File(InFile), NumChannels(InNumChannels), SizeUpdateBytes(uint32(InSampleRate / 10 * InNumChannels) * sizeof(int16))
	{
		if (!bFasterThanRealTime)
		{
			Pace.emplace(InSampleRate);
		}
	}

	~FWavFileOutput() override
	{
		UpdateSizes();
		std::fclose(File);
	}

	bool Write(const int16* Samples, int32 Frames) override
	{
		if (Pace)
		{
			Pace->Wait(Frames);
		}
		const size_t Bytes = size_t(Frames) * size_t(NumChannels) * sizeof(int16);
		if (std::fwrite(Samples, 1, Bytes, File) != Bytes)
		{
			return false;
		}
		DataBytes += uint32(Bytes);
		// Readers may open the file while it grows: its sizes are brought up to date a few times a second.
		UnsizedBytes += uint32(Bytes);
		if (UnsizedBytes < SizeUpdateBytes)
		{
			return true;
		}
		UnsizedBytes = 0;
		return UpdateSizes();
	}

private:
	bool UpdateSizes()
	{
		return PutSize(RiffSizeOffset, DataBytes + 36) && PutSize(DataSizeOffset, DataBytes) && std::fseek(File, 0, SEEK_END) == 0 && std::fflush(File) == 0;
	}

	bool PutSize(long Offset, uint32 Value)
	{
		const uint8 Bytes[4] = {uint8(Value), uint8(Value >> 8), uint8(Value >> 16), uint8(Value >> 24)};
		return std::fseek(File, Offset, SEEK_SET) == 0 && std::fwrite(Bytes, 1, 4, File) == 4;
	}

	FILE* File;
	int32 NumChannels;
	uint32 DataBytes = 0;
	/** Bytes written since the sizes were last brought up to date, and how many may be. */
	uint32 UnsizedBytes = 0;
	uint32 SizeUpdateBytes;
	std::optional<FRealTimePace> Pace;
};
} // namespace

std::unique_ptr<IAudioOutput> MakeWavFileOutput(const std::string& Path, int32 SampleRate, int32 NumChannels, bool bFasterThanRealTime, std::string& OutError)
{
	FILE* File = std::fopen(Path.c_str(), "wb");
	if (!File)
	{
		OutError = std::strerror(errno);
		return nullptr;
	}
	TArray<uint8> Header;
	SerializeWaveFile(Header, nullptr, 0, NumChannels, SampleRate);
	if (std::fwrite(Header.GetData(), 1, size_t(Header.Num()), File) != size_t(Header.Num()))
	{
		OutError = std::strerror(errno);
		std::fclose(File);
		return nullptr;
	}
	return std::make_unique<FWavFileOutput>(File, SampleRate, NumChannels, bFasterThanRealTime);
}
