#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "GameInstanceSubsystem.generated.h"

class UGameInstance;

/** A subsystem that lives as long as its game instance: one instance per game instance. */
UCLASS(Abstract, Within = GameInstance, MinimalAPI)
class UGameInstanceSubsystem : public USubsystem
{
	GENERATED_BODY()

public:
	/** The game instance that owns this subsystem. */
	ENGINE_API UGameInstance* GetGameInstance() const;
};
