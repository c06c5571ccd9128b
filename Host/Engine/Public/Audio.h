#pragma once

#include "CoreMinimal.h"

ENGINE_API DECLARE_LOG_CATEGORY_EXTERN(LogAudio, Warning, All);

/**
 * The layout of a RIFF WAVE file held in memory. After ReadWaveInfo succeeds, the pointers point
 * into the data it read, which must outlive them.
 */
struct ENGINE_API FWaveModInfo
{
	uint32* pSamplesPerSec = nullptr;
	uint32* pAvgBytesPerSec = nullptr;
	uint16* pBlockAlign = nullptr;
	uint16* pBitsPerSample = nullptr;
	uint16* pChannels = nullptr;
	uint16* pFormatTag = nullptr;
	uint32* pWaveDataSize = nullptr;
	uint8* SampleDataStart = nullptr;
	uint8* SampleDataEnd = nullptr;
	uint32 SampleDataSize = 0;

	/**
	 * Finds the "fmt " and "data" chunks of the WaveDataSize bytes at WaveData; false with a reason in
	 * ErrorMessage (when given) if they are not a WAVE file whose chunks fit. InHeaderDataOnly accepts
	 * data that ends inside the "data" chunk; OutFormatHeader, when given, receives the "fmt " chunk's body.
	 */
	bool ReadWaveInfo(const uint8* WaveData, int32 WaveDataSize, FString* ErrorMessage = nullptr, bool InHeaderDataOnly = false, void** OutFormatHeader = nullptr);
};

/** Writes a 16-bit PCM WAVE file holding the NumBytes bytes of interleaved samples at InPCMData. */
ENGINE_API void SerializeWaveFile(TArray<uint8>& OutWaveFileData, const uint8* InPCMData, const int32 NumBytes, const int32 NumChannels, const int32 SampleRate);
