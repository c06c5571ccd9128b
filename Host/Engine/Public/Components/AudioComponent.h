#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "AudioComponent.generated.h"

class USoundBase;

/** Called when the sound has finished, because it played to its end or because Stop() ended it. */
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnAudioFinished);

/**
 * One playback of a sound. The sound plays on the audio device from Play() until it ends or Stop();
 * OnAudioFinished fires on the game thread either way.
 */
UCLASS(BlueprintType)
class ENGINE_API UAudioComponent : public UObject
{
	GENERATED_BODY()

public:
	/** The sound Play() plays. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Sound")
	USoundBase* Sound = nullptr;

	/** Gain applied to the sound's samples. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Sound")
	float VolumeMultiplier = 1.0f;

	/** Kept for the engine's interface; the host plays every sound at its own pitch. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Sound")
	float PitchMultiplier = 1.0f;

	/** Destroys the component once it has finished. */
	UPROPERTY()
	bool bAutoDestroy = false;

	UPROPERTY(BlueprintAssignable)
	FOnAudioFinished OnAudioFinished;

	/** Sets the sound; a playing component restarts with it. */
	UFUNCTION(BlueprintCallable, Category = "Audio|Components|Audio")
	void SetSound(USoundBase* NewSound);

	/** Starts the sound StartTime seconds in, stopping an earlier playback first. */
	UFUNCTION(BlueprintCallable, Category = "Audio|Components|Audio")
	virtual void Play(float StartTime = 0.0f);

	/** Ends the playback at once; OnAudioFinished fires. */
	UFUNCTION(BlueprintCallable, Category = "Audio|Components|Audio")
	virtual void Stop();

	UFUNCTION(BlueprintCallable, Category = "Audio|Components|Audio")
	virtual bool IsPlaying() const;

	/** Called on the game thread when the audio device has played playback PlaybackId to its end. */
	void PlaybackCompleted(uint64 PlaybackId);

	virtual void BeginDestroy() override;

private:
	void Finish();

	bool bIsPlaying = false;
	uint64 PlaybackId = 0;
};
