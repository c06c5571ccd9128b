// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithLibrary.h"

#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"

bool UVocalithLibrary::LoadAudioToBase64ByLocal(const FString& InLocalPath, FString& OutBase64Audio)
{
	OutBase64Audio.Empty();
	TArray<uint8> Bytes;
	if (FFileHelper::LoadFileToArray(Bytes, *InLocalPath, 0))
	{
		OutBase64Audio = FBase64::Encode(Bytes, EBase64Mode::Standard);
	}
	return !OutBase64Audio.IsEmpty();
}

bool UVocalithLibrary::SaveBase64ToAudioByMemory(const FString& InBase64, const FString& InSavePath)
{
	TArray<uint8> Bytes;
	if (!FBase64::Decode(InBase64, Bytes, EBase64Mode::Standard))
	{
		return false;
	}
	return FFileHelper::SaveArrayToFile(Bytes, *InSavePath, &IFileManager::Get(), 0);
}
