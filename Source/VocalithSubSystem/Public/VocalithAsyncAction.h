// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Engine/CancellableAsyncAction.h"
#include "VocalithOutcome.h"
#include "VocalithAsyncAction.generated.h"

class UVocalithSubSystem;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FVocalithRequestFailedDelegate, EVocalithOutcome, Outcome, int32, HttpStatus, int32, Code, const FString&, Description);

/**
 * The base of the plug-in's one-node requests. The node sends its request through the game
 * instance's UVocalithSubSystem when it activates, reacts only to that request's end, and then
 * fires exactly one of On Success and On Failure. Cancel stops the request and fires On Failure
 * with Cancelled. Once the game instance or its subsystem is gone, the node fires nothing.
 */
UCLASS(Abstract)
class VOCALITHSUBSYSTEM_API UVocalithAsyncAction : public UCancellableAsyncAction
{
	GENERATED_BODY()

public:
	/** Fires once when the request fails, is cancelled or sends nothing: the outcome, the HTTP status (0: none), the server's code (-1: none) and its description. */
	UPROPERTY(BlueprintAssignable)
	FVocalithRequestFailedDelegate OnFailure;

	virtual void Activate() override;
	virtual void Cancel() override;
	virtual bool IsActive() const override;
	virtual void SetReadyToDestroy() override;
	virtual void BeginDestroy() override;

	/** The identifier of the node's request; all zero before it was sent or when nothing was sent. */
	const FGuid& GetRequestID() const
	{
		return RequestID;
	}

protected:
	/** A node of class ActionType, kept alive by the game instance of WorldContextObject until it ends. */
	template<class ActionType>
	static ActionType* MakeAction(const UObject* WorldContextObject)
	{
		ActionType* Action = NewObject<ActionType>();
		Action->RegisterWithGameInstance(WorldContextObject);
		return Action;
	}

	/** Sends the node's request; returns its identifier, all zero when nothing was sent. */
	virtual FGuid SendRequest(UVocalithSubSystem& SubSystem);

	/** Fires On Success with what the completion carries. */
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion);

	/** The subsystem the request went through, while it exists. */
	TWeakObjectPtr<UVocalithSubSystem> SubSystem;

private:
	void HandleRequestComplete(const FVocalithRequestCompletion& Completion);
	void StopListening();

	FGuid RequestID;
};
