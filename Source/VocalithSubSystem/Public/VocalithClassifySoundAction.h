// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithAsyncAction.h"
#include "VocalithType.h"
#include "VocalithClassifySoundAction.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FVocalithClassificationSucceededDelegate, const FPaddleSpeechClassificationResponse&, Response);

/** Names the most likely sound classes of a recorded audio file. */
UCLASS()
class VOCALITHSUBSYSTEM_API UVocalithClassifySoundAction : public UVocalithAsyncAction
{
	GENERATED_BODY()

public:
	/** Names the most likely sound classes of a recorded audio file. On Success carries the server's answer; On Failure says why there is none. */
	UFUNCTION(BlueprintCallable, Category = "Vocalith", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject", DisplayName = "Classify Sound"))
	static UVocalithClassifySoundAction* ClassifySound(const UObject* WorldContextObject, const FPaddleSpeechClassificationRequest& Request);

	/** Fires once with the answer when the server reports success. */
	UPROPERTY(BlueprintAssignable)
	FVocalithClassificationSucceededDelegate OnSuccess;

protected:
	virtual FGuid SendRequest(UVocalithSubSystem& Target) override;
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion) override;

private:
	FPaddleSpeechClassificationRequest Request;
};
