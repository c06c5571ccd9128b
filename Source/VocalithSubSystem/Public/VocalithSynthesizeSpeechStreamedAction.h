// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithAsyncAction.h"
#include "VocalithType.h"
#include "VocalithSynthesizeSpeechStreamedAction.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FVocalithStreamedAudioDelegate, const FString&, Audio);

/**
 * Synthesizes a text whose audio streams back inside one HTTP response. Audio is Base64 of raw
 * 16-bit mono PCM, at the rate the server's /paddlespeech/tts/streaming/samplerate reports.
 */
UCLASS()
class VOCALITHSUBSYSTEM_API UVocalithSynthesizeSpeechStreamedAction : public UVocalithAsyncAction
{
	GENERATED_BODY()

public:
	/**
	 * Synthesizes a text, its audio arriving piece by piece: On Audio Arrived for every piece, then On
	 * Success with all of it, or On Failure. ServerURL empty: the streaming address of the Vocalith
	 * settings, or else the HTTP server address.
	 */
	UFUNCTION(BlueprintCallable, Category = "Vocalith", meta = (BlueprintInternalUseOnly = "true", WorldContext = "WorldContextObject", DisplayName = "Synthesize Speech Streamed"))
	static UVocalithSynthesizeSpeechStreamedAction* SynthesizeSpeechStreamed(const UObject* WorldContextObject, const FPaddleSpeechSynthesisStreamingRequest& Request, const FString& ServerURL);

	/** Fires for each piece of audio as it arrives: the Base64 text received since the last piece. */
	UPROPERTY(BlueprintAssignable)
	FVocalithStreamedAudioDelegate OnAudioArrived;

	/** Fires once at the end with the whole audio (the pieces one after another). */
	UPROPERTY(BlueprintAssignable)
	FVocalithStreamedAudioDelegate OnSuccess;

protected:
	virtual FGuid SendRequest(UVocalithSubSystem& Target) override;
	virtual void BroadcastSuccess(const FVocalithRequestCompletion& Completion) override;

private:
	void HandleProgress(const FGuid& InRequestID, int32 InHttpStatus, const FString& InContent);

	FPaddleSpeechSynthesisStreamingRequest Request;
	FString ServerURL;
	int32 DeliveredLength = 0;
};
