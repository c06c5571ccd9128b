// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithCaptureDevice.generated.h"

/** A microphone that real-time recognition can record from. */
USTRUCT(BlueprintType)
struct VOCALITH_API FVocalithCaptureDevice
{
	GENERATED_BODY()

	/** The name to show the player and to choose the device by. */
	UPROPERTY(BlueprintReadOnly, Category = "Vocalith|Microphone")
	FString Name;

	/** The platform's identifier of the device. */
	UPROPERTY(BlueprintReadOnly, Category = "Vocalith|Microphone")
	FString Id;

	/** Whether this is the device that an empty choice records from. */
	UPROPERTY(BlueprintReadOnly, Category = "Vocalith|Microphone")
	bool bIsDefault = false;
};
