// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithAsyncAction.h"
#include "VocalithType.h"
#include "VocalithRestorePunctuationAction.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FVocalithTextProcessingSucceededDelegate, const FPaddleSpeechTextProcessingResponse&, Response);

/** Restores the punctuation of a text. */
UCLASS()
class VOCALITHSUBSYSTEM_API UVocalithRestorePunctuationAction : public UVocalithAsyncAction
{
	GENERATED_BODY()

public:
	/** Restores the punctuation of a text. On Success carries the server's answer; On Failure says why there is none. */
	UFUNCTION(BlueprintCallable, Category = "Vocalith", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject", DisplayName = "Restore Punctuation"))
	static UVocalithRestorePunctuationAction* RestorePunctuation(const UObject* WorldContextObject, const FString& Text);

	/** Fires once with the answer when the server reports success. */
	UPROPERTY(BlueprintAssignable)
	FVocalithTextProcessingSucceededDelegate OnSuccess;

protected:
	virtual FGuid SendRequest(UVocalithSubSystem& Target) override;
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion) override;

private:
	FString Text;
};
