#include "Audio.h"

#include <cstring>

DEFINE_LOG_CATEGORY(LogAudio);

namespace
{
constexpr uint16 WaveFormatPcm = 1;
constexpr int32 FormatChunkBytes = 16;

uint32 Read32(const uint8* Bytes)
{
	return uint32(Bytes[0]) | uint32(Bytes[1]) << 8 | uint32(Bytes[2]) << 16 | uint32(Bytes[3]) << 24;
}

void Put32(TArray<uint8>& Out, uint32 Value)
{
	for (int32 Shift = 0; Shift < 32; Shift += 8)
	{
		Out.Add(uint8(Value >> Shift));
	}
}

void Put16(TArray<uint8>& Out, uint16 Value)
{
	Out.Add(uint8(Value));
	Out.Add(uint8(Value >> 8));
}

void PutTag(TArray<uint8>& Out, const char* Tag)
{
	Out.Append(reinterpret_cast<const uint8*>(Tag), 4);
}

bool Fail(FString* ErrorMessage, const TCHAR* Reason)
{
	if (ErrorMessage)
	{
		*ErrorMessage = Reason;
	}
	return false;
}
} // namespace

bool FWaveModInfo::ReadWaveInfo(const uint8* WaveData, int32 WaveDataSize, FString* ErrorMessage, bool InHeaderDataOnly, void** OutFormatHeader)
{
	if (!WaveData || WaveDataSize < 12 || std::memcmp(WaveData, "RIFF", 4) != 0 || std::memcmp(WaveData + 8, "WAVE", 4) != 0)
	{
		return Fail(ErrorMessage, TEXT("Not a RIFF WAVE file."));
	}
	uint8* const Data = const_cast<uint8*>(WaveData);
	uint8* Format = nullptr;
	int64 Offset = 12;
	while (Offset + 8 <= WaveDataSize)
	{
		uint8* Chunk = Data + Offset;
		const uint32 ChunkSize = Read32(Chunk + 4);
		const int64 BodyEnd = Offset + 8 + int64(ChunkSize);
		if (std::memcmp(Chunk, "fmt ", 4) == 0)
		{
			if (ChunkSize < uint32(FormatChunkBytes) || BodyEnd > WaveDataSize)
			{
				return Fail(ErrorMessage, TEXT("The format chunk is cut short."));
			}
			Format = Chunk + 8;
		}
		else if (std::memcmp(Chunk, "data", 4) == 0)
		{
			if (!Format)
			{
				return Fail(ErrorMessage, TEXT("The data chunk comes before the format chunk."));
			}
			if (BodyEnd > WaveDataSize && !InHeaderDataOnly)
			{
				return Fail(ErrorMessage, TEXT("The data chunk is cut short."));
			}
			pFormatTag = reinterpret_cast<uint16*>(Format);
			pChannels = reinterpret_cast<uint16*>(Format + 2);
			pSamplesPerSec = reinterpret_cast<uint32*>(Format + 4);
			pAvgBytesPerSec = reinterpret_cast<uint32*>(Format + 8);
			pBlockAlign = reinterpret_cast<uint16*>(Format + 12);
			pBitsPerSample = reinterpret_cast<uint16*>(Format + 14);
			pWaveDataSize = reinterpret_cast<uint32*>(Chunk + 4);
			SampleDataStart = Chunk + 8;
			SampleDataSize = uint32(FMath::Min<int64>(ChunkSize, WaveDataSize - (Offset + 8)));
			SampleDataEnd = SampleDataStart + SampleDataSize;
			if (OutFormatHeader)
			{
				*OutFormatHeader = Format;
			}
			return true;
		}
		// Chunk bodies are padded to an even length.
		Offset = BodyEnd + (ChunkSize & 1);
	}
	return Fail(ErrorMessage, Format ? TEXT("There is no data chunk.") : TEXT("There is no format chunk."));
}

void SerializeWaveFile(TArray<uint8>& OutWaveFileData, const uint8* InPCMData, const int32 NumBytes, const int32 NumChannels, const int32 SampleRate)
{
	const uint16 BlockAlign = uint16(NumChannels * 2);
	OutWaveFileData.Reset();
	OutWaveFileData.Reserve(44 + NumBytes);
	PutTag(OutWaveFileData, "RIFF");
	Put32(OutWaveFileData, uint32(36 + NumBytes));
	PutTag(OutWaveFileData, "WAVE");
	PutTag(OutWaveFileData, "fmt ");
	Put32(OutWaveFileData, FormatChunkBytes);
	Put16(OutWaveFileData, WaveFormatPcm);
	Put16(OutWaveFileData, uint16(NumChannels));
	Put32(OutWaveFileData, uint32(SampleRate));
	Put32(OutWaveFileData, uint32(SampleRate) * BlockAlign);
	Put16(OutWaveFileData, BlockAlign);
	Put16(OutWaveFileData, 16);
	PutTag(OutWaveFileData, "data");
	Put32(OutWaveFileData, uint32(NumBytes));
	if (NumBytes > 0)
	{
		OutWaveFileData.Append(InPCMData, NumBytes);
	}
}
