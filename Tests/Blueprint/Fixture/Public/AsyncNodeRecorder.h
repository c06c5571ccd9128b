#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "VocalithOutcome.h"
#include "VocalithType.h"
#include "AsyncNodeRecorder.generated.h"

class UVocalithAsyncAction;

/** Listens to the output pins of the plug-in's async nodes, as a Blueprint graph does, and writes down each one that fires. */
UCLASS()
class BLUEPRINTTESTFIXTURE_API UAsyncNodeRecorder : public UObject
{
	GENERATED_BODY()

public:
	/** Binds every output pin of Node with AddDynamic. */
	void Listen(UVocalithAsyncAction* Node);

	UFUNCTION()
	void OnRecognized(const FPaddleSpeechRecognitionResponse& Response);

	UFUNCTION()
	void OnSynthesized(const FPaddleSpeechSynthesisResponse& Response);

	UFUNCTION()
	void OnClassified(const FPaddleSpeechClassificationResponse& Response);

	UFUNCTION()
	void OnPunctuated(const FPaddleSpeechTextProcessingResponse& Response);

	UFUNCTION()
	void OnAudioArrived(const FString& Audio);

	UFUNCTION()
	void OnStreamed(const FString& Audio);

	UFUNCTION()
	void OnFailed(EVocalithOutcome Outcome, int32 HttpStatus, int32 Code, const FString& Description);

	/** One line per pin: "Success <payload>", "Audio <piece>" or "Failure <outcome> <status> <code>". */
	TArray<FString> Calls;
};
