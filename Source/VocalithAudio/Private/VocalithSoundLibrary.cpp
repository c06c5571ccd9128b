// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithSoundLibrary.h"

#include "Audio.h"
#include "Misc/Base64.h"
#include "Sound/SoundWaveProcedural.h"
#include "VocalithModule.h"

namespace
{
constexpr uint16 WaveFormatPcm = 1;
constexpr uint16 WaveFormatExtensible = 0xFFFE;

/** Why InWAV is no 16-bit PCM WAV file; empty when it is one. */
FString ReadPcmWav(const TArray<uint8>& InWAV, FWaveModInfo& OutInfo)
{
	FString Error;
	if (!OutInfo.ReadWaveInfo(InWAV.GetData(), InWAV.Num(), &Error))
	{
		return Error;
	}
	if ((*OutInfo.pFormatTag != WaveFormatPcm && *OutInfo.pFormatTag != WaveFormatExtensible) || *OutInfo.pBitsPerSample != 16)
	{
		return FString::Printf(TEXT("The samples are not 16-bit PCM (format %d, %d bits)."), int32(*OutInfo.pFormatTag), int32(*OutInfo.pBitsPerSample));
	}
	if (*OutInfo.pChannels == 0 || *OutInfo.pSamplesPerSec == 0)
	{
		return TEXT("The format gives no channels or no sample rate.");
	}
	return FString();
}
} // namespace

USoundWaveProcedural* UVocalithSoundLibrary::CreateSoundFromSynthesis(const FPaddleSpeechSynthesisResponse& InResponse)
{
	TArray<uint8> WAV;
	FString Problem;
	FWaveModInfo Info;
	if (InResponse.Result.Audio.IsEmpty())
	{
		Problem = TEXT("The answer holds no audio.");
	}
	else if (!FBase64::Decode(InResponse.Result.Audio, WAV))
	{
		Problem = TEXT("The audio is not Base64.");
	}
	else
	{
		Problem = ReadPcmWav(WAV, Info);
	}
	const int32 FrameBytes = Problem.IsEmpty() ? int32(*Info.pChannels) * 2 : 0;
	if (Problem.IsEmpty() && int32(Info.SampleDataSize) < FrameBytes)
	{
		Problem = TEXT("The audio holds no samples.");
	}
	if (!Problem.IsEmpty())
	{
		UE_LOG(VocalithLog, Warning, TEXT("CreateSoundFromSynthesis: no sound made. %s"), *Problem);
		return nullptr;
	}
	const int32 SampleRate = int32(*Info.pSamplesPerSec);
	const int32 Bytes = int32(Info.SampleDataSize) / FrameBytes * FrameBytes;
	USoundWaveProcedural* Sound = NewObject<USoundWaveProcedural>();
	Sound->SetSampleRate(uint32(SampleRate));
	Sound->NumChannels = int32(*Info.pChannels);
	Sound->Duration = float(double(Bytes / FrameBytes) / SampleRate);
	Sound->QueueAudio(Info.SampleDataStart, Bytes);
	return Sound;
}

void UVocalithSoundLibrary::PCMToWAV(const TArray<uint8>& InPCM, int32 InSampleRate, int32 InNumChannels, TArray<uint8>& OutWAV)
{
	SerializeWaveFile(OutWAV, InPCM.GetData(), InPCM.Num(), InNumChannels, InSampleRate);
}

bool UVocalithSoundLibrary::WAVToPCM(const TArray<uint8>& InWAV, TArray<uint8>& OutPCM, int32& OutSampleRate, int32& OutNumChannels)
{
	FWaveModInfo Info;
	if (!ReadPcmWav(InWAV, Info).IsEmpty())
	{
		return false;
	}
	OutPCM = TArray<uint8>(Info.SampleDataStart, int32(Info.SampleDataSize));
	OutSampleRate = int32(*Info.pSamplesPerSec);
	OutNumChannels = int32(*Info.pChannels);
	return true;
}
