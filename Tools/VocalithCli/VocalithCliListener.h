#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "VocalithType.h"
#include "VocalithChannelEnd.h"
#include "VocalithCliListener.generated.h"

class UVocalithSubSystem;

/** The arguments of one streaming event, as a record that the JSON printer can describe. */
USTRUCT()
struct FVocalithCliStreamingEvent
{
	GENERATED_BODY()

	UPROPERTY()
	int32 InCode = 0;

	UPROPERTY()
	FString InContent;

	UPROPERTY()
	bool IsComplete = false;
};

/** The arguments of one refused text of the real-time synthesis. */
USTRUCT()
struct FVocalithCliRefusalEvent
{
	GENERATED_BODY()

	UPROPERTY()
	FString Text;

	UPROPERTY()
	FString Message;
};

/**
 * The program's stand-in for a Blueprint graph's event nodes: its UFUNCTIONs are bound to the
 * subsystem's events with AddDynamic and hand each result to the native receiver that the
 * running command has set. Receivers left unset drop their results.
 */
UCLASS()
class UVocalithCliListener : public UObject
{
	GENERATED_BODY()

public:
	TFunction<void(bool, int32, const FPaddleSpeechSynthesisResponse&)> OnSynthesis;
	TFunction<void(bool, int32, const FPaddleSpeechRecognitionResponse&)> OnRecognition;
	TFunction<void(bool, int32, const FPaddleSpeechClassificationResponse&)> OnClassification;
	TFunction<void(bool, int32, const FPaddleSpeechTextProcessingResponse&)> OnTextProcessing;
	TFunction<void(const FVocalithCliStreamingEvent&)> OnRecognitionStreaming;
	TFunction<void(const FVocalithCliStreamingEvent&)> OnSynthesisStreaming;
	TFunction<void(const FVocalithCliStreamingEvent&)> OnHTTPSynthesisStreaming;
	TFunction<void(EVocalithChannel, EVocalithChannelEnd, int32, const FString&)> OnStreamingChannelEnded;
	TFunction<void(float, float)> OnInputLevel;
	TFunction<void(const FVocalithCliRefusalEvent&)> OnSynthesisTextRefused;

	/** Binds the events of InSubSystem to this listener. */
	void Listen(UVocalithSubSystem* InSubSystem);

	/** Unsets every receiver, so that late results of a finished command reach nothing. */
	void ClearReceivers();

	UFUNCTION()
	void HandleSynthesis(bool bSucceeded, int32 InCode, const FPaddleSpeechSynthesisResponse& OnPaddleSpeechSynthesisResponse);

	UFUNCTION()
	void HandleRecognition(bool bSucceeded, int32 InCode, const FPaddleSpeechRecognitionResponse& OnPaddleSpeechRecognitionResponse);

	UFUNCTION()
	void HandleClassification(bool bSucceeded, int32 InCode, const FPaddleSpeechClassificationResponse& OnPaddleSpeechClassificationResponse);

	UFUNCTION()
	void HandleTextProcessing(bool bSucceeded, int32 InCode, const FPaddleSpeechTextProcessingResponse& OnPaddleSpeechTextProcessingResponse);

	UFUNCTION()
	void HandleRecognitionStreaming(int32 InCode, const FString& InContent, bool IsComplete);

	UFUNCTION()
	void HandleSynthesisStreaming(int32 InCode, const FString& InContent, bool IsComplete);

	UFUNCTION()
	void HandleHTTPSynthesisStreaming(int32 InCode, const FString& InContent, bool IsComplete);

	UFUNCTION()
	void HandleStreamingChannelEnded(EVocalithChannel Channel, EVocalithChannelEnd End, int32 CloseCode, const FString& Reason);

	UFUNCTION()
	void HandleInputLevel(float Rms, float Peak);

	UFUNCTION()
	void HandleSynthesisTextRefused(const FString& Text, const FString& Message);
};

/** Unsets the listener's receivers when the command that set them returns. */
class FListenerReceiversScope
{
public:
	explicit FListenerReceiversScope(UVocalithCliListener& InListener)
		: Listener(InListener)
	{
	}

	~FListenerReceiversScope() { Listener.ClearReceivers(); }

	FListenerReceiversScope(const FListenerReceiversScope&) = delete;
	FListenerReceiversScope& operator=(const FListenerReceiversScope&) = delete;

private:
	UVocalithCliListener& Listener;
};
