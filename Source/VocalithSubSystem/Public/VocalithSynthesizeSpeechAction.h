// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithAsyncAction.h"
#include "VocalithType.h"
#include "VocalithSynthesizeSpeechAction.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FVocalithSynthesisSucceededDelegate, const FPaddleSpeechSynthesisResponse&, Response);

/** Synthesizes a text into a WAV file's audio (Base64 in the answer's Result.Audio). */
UCLASS()
class VOCALITHSUBSYSTEM_API UVocalithSynthesizeSpeechAction : public UVocalithAsyncAction
{
	GENERATED_BODY()

public:
	/** Synthesizes a text into a WAV file's audio (Base64 in the answer's Result.Audio). On Success carries the server's answer; On Failure says why there is none. */
	UFUNCTION(BlueprintCallable, Category = "Vocalith", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject", DisplayName = "Synthesize Speech"))
	static UVocalithSynthesizeSpeechAction* SynthesizeSpeech(const UObject* WorldContextObject, const FPaddleSpeechSynthesisRequest& Request);

	/** Fires once with the answer when the server reports success. */
	UPROPERTY(BlueprintAssignable)
	FVocalithSynthesisSucceededDelegate OnSuccess;

protected:
	virtual FGuid SendRequest(UVocalithSubSystem& Target) override;
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion) override;

private:
	FPaddleSpeechSynthesisRequest Request;
};
