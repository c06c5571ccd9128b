#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "BlueprintAsyncActionBase.generated.h"

class UGameInstance;

/**
 * The base of a latent Blueprint node made from a static BlueprintCallable factory that returns the
 * action: the graph binds every BlueprintAssignable event of the action as an output pin, then calls
 * Activate(). An action registered with a game instance stays alive until SetReadyToDestroy().
 * The host has no reachability analysis: an action that is ready to destroy, or whose game instance
 * is destroyed, is garbage from then on, and CollectGarbage() destroys it.
 */
UCLASS(MinimalAPI)
class UBlueprintAsyncActionBase : public UObject
{
	GENERATED_BODY()

public:
	/** Starts the work; called once the graph has bound the output pins. */
	UFUNCTION(BlueprintCallable, meta = (BlueprintInternalUseOnly = "true"))
	ENGINE_API virtual void Activate();

	/** Keeps the action alive through the game instance of WorldContextObject (found along its outers). */
	ENGINE_API virtual void RegisterWithGameInstance(const UObject* WorldContextObject);
	ENGINE_API virtual void RegisterWithGameInstance(UGameInstance* GameInstance);

	/** The action is done: it leaves its game instance and may be destroyed. */
	ENGINE_API virtual void SetReadyToDestroy();

protected:
	/** The game instance the action is registered with, if any. */
	TWeakObjectPtr<UGameInstance> RegisteredWithGameInstance;
};
