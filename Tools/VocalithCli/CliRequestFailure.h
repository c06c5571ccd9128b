#pragma once

#include "CoreMinimal.h"
#include "VocalithOutcome.h"
#include "CliRequestFailure.generated.h"

/** How a request ended without a usable answer, as --json prints it after the command's records. */
USTRUCT()
struct FVocalithCliRequestFailure
{
	GENERATED_BODY()

	UPROPERTY()
	EVocalithOutcome Outcome = EVocalithOutcome::NotSent;

	UPROPERTY()
	int32 HttpStatus = 0;

	UPROPERTY()
	int32 Code = -1;

	UPROPERTY()
	FString Description;
};
