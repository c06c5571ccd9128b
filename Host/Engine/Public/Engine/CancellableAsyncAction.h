#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "CancellableAsyncAction.generated.h"

/**
 * A latent node that can be cancelled: the node returns the action (its "Async Action" pin), whose
 * Cancel stops the work. Registered actions stay alive until they end or are cancelled.
 */
UCLASS(Abstract, BlueprintType, meta = (ExposedAsyncProxy = AsyncAction), MinimalAPI)
class UCancellableAsyncAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	/** Stops the work below and fires no more events; here, ends the action. */
	UFUNCTION(BlueprintCallable, Category = "Async Action")
	ENGINE_API virtual void Cancel();

	/** True until the action has completed or been cancelled. */
	UFUNCTION(BlueprintCallable, Category = "Async Action")
	ENGINE_API virtual bool IsActive() const;

	/** True while the action is registered with a game instance that still exists. */
	ENGINE_API bool IsRegistered() const;
};
