#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "SoundBase.generated.h"

/** The duration of a sound that plays until it is stopped. */
#define INDEFINITELY_LOOPING_DURATION 10000.0f

/** Anything that can be played as a sound. */
UCLASS(Abstract, MinimalAPI)
class USoundBase : public UObject
{
	GENERATED_BODY()

public:
	/** Length in seconds; INDEFINITELY_LOOPING_DURATION for a sound that never ends on its own. */
	UPROPERTY(VisibleAnywhere, Category = "Developer")
	float Duration = 0.0f;

	ENGINE_API virtual float GetDuration() const;
};
