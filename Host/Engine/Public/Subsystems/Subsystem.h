#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Subsystem.generated.h"

class FSubsystemCollectionBase;

/**
 * An object whose lifetime the engine manages alongside an owner (here, a game instance): one
 * instance per owner, created when the owner starts and destroyed when it stops.
 */
UCLASS(Abstract)
class ENGINE_API USubsystem : public UObject
{
	GENERATED_BODY()

public:
	/** Asked of the class default object before an instance is made for Outer; true by default. */
	virtual bool ShouldCreateSubsystem(UObject* Outer) const;

	/** Called once the instance exists and belongs to its collection. */
	virtual void Initialize(FSubsystemCollectionBase& Collection);

	/** Called before the instance is destroyed with its owner. */
	virtual void Deinitialize();
};
