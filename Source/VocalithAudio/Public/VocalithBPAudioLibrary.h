// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "VocalithBPAudioLibrary.generated.h"

/**
 * Audio files for Blueprint graphs: a file read as Base64 text, and Base64 audio written to a new
 * numbered WAV file ("<folder>/<stem>_<n>.wav") per call.
 */
UCLASS()
class UVocalithBPAudioLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	/** Restarts the file numbering at 0, as every object of this class does when it is built. */
	UVocalithBPAudioLibrary();

	/** Reads the whole file into OutBase64 as Base64 text; when the file cannot be read, OutBase64 keeps what it held. */
	UFUNCTION(BlueprintPure, Category = "Vocalith")
	static void LoadLocalAudioToBase64(const FString& InPath, FString& OutBase64);

	/**
	 * Decodes InBase64 and writes it to "<InPath>/<InHeadName>_<n>.wav", n counting up from 0 across all
	 * stems. Text that is not Base64 writes nothing and keeps n; a failed write still uses up n.
	 */
	UFUNCTION(BlueprintCallable, Category = "Vocalith")
	static void HandleBase64AudioToLoacl(const FString& InBase64, const FString& InPath, const FString& InHeadName);

private:
	/** The number of the next file written. */
	static int32 SaveIndex;
};
