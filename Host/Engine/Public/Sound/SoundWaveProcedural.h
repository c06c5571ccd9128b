#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Sound/SoundWave.h"
#include "SoundWaveProcedural.generated.h"

class USoundWaveProcedural;

/** (the sound, the samples the renderer asked for) */
DECLARE_DELEGATE_TwoParams(FOnSoundWaveProceduralUnderflow, USoundWaveProcedural*, int32);

/**
 * A sound wave fed while it plays: the game queues 16-bit PCM with QueueAudio, and the audio renderer
 * takes it in order with GeneratePCMData. It plays until stopped (Duration INDEFINITELY_LOOPING_DURATION)
 * unless Duration is set to its length. QueueAudio and ResetAudio may be called on any thread.
 */
UCLASS(MinimalAPI)
class USoundWaveProcedural : public USoundWave
{
	GENERATED_BODY()

public:
	ENGINE_API USoundWaveProcedural(const FObjectInitializer& ObjectInitializer = FObjectInitializer::Get());

	/**
	 * Called on the audio render thread when GeneratePCMData finds fewer samples queued than it was
	 * asked for, before it hands over what there is; the handler may queue more.
	 */
	FOnSoundWaveProceduralUnderflow OnSoundWaveProceduralUnderflow;

	/** Bytes of one sample in the queue (2: 16-bit PCM). */
	int32 SampleByteSize = 2;

	/** Appends BufferSize bytes of PCM to the queue the renderer plays from. */
	ENGINE_API void QueueAudio(const uint8* AudioData, const int32 BufferSize);

	/** Drops everything queued and not yet played. */
	ENGINE_API void ResetAudio();

	/** Bytes queued and not yet played. */
	ENGINE_API int32 GetAvailableAudioByteCount();

	/** Takes up to SamplesNeeded samples from the queue; returns the bytes written. */
	ENGINE_API virtual int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded) override;

private:
	FCriticalSection QueueLock;
	/** Played bytes stay at the front until they outweigh the rest, so that queueing never moves much. */
	TArray<uint8> QueuedAudio;
	int32 ReadOffset = 0;
};
