// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithBPAudioLibrary.h"

#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"

int32 UVocalithBPAudioLibrary::SaveIndex = 0;

UVocalithBPAudioLibrary::UVocalithBPAudioLibrary()
{
	SaveIndex = 0;
}

void UVocalithBPAudioLibrary::LoadLocalAudioToBase64(const FString& InPath, FString& OutBase64)
{
	TArray<uint8> Bytes;
	if (FFileHelper::LoadFileToArray(Bytes, *InPath, 0))
	{
		OutBase64 = FBase64::Encode(Bytes, EBase64Mode::Standard);
	}
}

void UVocalithBPAudioLibrary::HandleBase64AudioToLoacl(const FString& InBase64, const FString& InPath, const FString& InHeadName)
{
	TArray<uint8> Bytes;
	if (!FBase64::Decode(InBase64, Bytes, EBase64Mode::Standard))
	{
		return;
	}
	const FString FileName = FString::Printf(TEXT("%s/%s_%i.wav"), *InPath, *InHeadName, SaveIndex);
	FFileHelper::SaveArrayToFile(Bytes, *FileName, &IFileManager::Get(), 0);
	// Counted whether or not the write succeeded, so the next file gets the next number.
	++SaveIndex;
}
