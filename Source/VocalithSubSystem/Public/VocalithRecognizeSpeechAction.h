// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithAsyncAction.h"
#include "VocalithType.h"
#include "VocalithRecognizeSpeechAction.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FVocalithRecognitionSucceededDelegate, const FPaddleSpeechRecognitionResponse&, Response);

/** Recognizes the speech in a recorded audio file. */
UCLASS()
class VOCALITHSUBSYSTEM_API UVocalithRecognizeSpeechAction : public UVocalithAsyncAction
{
	GENERATED_BODY()

public:
	/** Recognizes the speech in a recorded audio file. On Success carries the server's answer; On Failure says why there is none. */
	UFUNCTION(BlueprintCallable, Category = "Vocalith", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject", DisplayName = "Recognize Speech"))
	static UVocalithRecognizeSpeechAction* RecognizeSpeech(const UObject* WorldContextObject, const FPaddleSpeechRecognitionRequest& Request);

	/** Fires once with the answer when the server reports success. */
	UPROPERTY(BlueprintAssignable)
	FVocalithRecognitionSucceededDelegate OnSuccess;

protected:
	virtual FGuid SendRequest(UVocalithSubSystem& Target) override;
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion) override;

private:
	FPaddleSpeechRecognitionRequest Request;
};
