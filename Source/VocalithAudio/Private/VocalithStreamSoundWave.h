// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundWaveProcedural.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <atomic>

#include "VocalithStreamSoundWave.generated.h"

class UVocalithSpeechStream;

/**
 * The sound of a speech stream. At the start and again after an underflow it holds back what is queued
 * until the jitter buffer's time has passed since the first audio came and at least that much audio is
 * queued, so that playback lags the arrival of the audio by the buffer and rides out late pieces; the
 * renderer meanwhile plays silence. Started, underflow and end are reported to the stream on the game thread.
 */
UCLASS()
class UVocalithStreamSoundWave : public USoundWaveProcedural
{
	GENERATED_BODY()

public:
	/** The stream to report to, and the jitter buffer in seconds. */
	void Configure(UVocalithSpeechStream* InStream, float InJitterBufferSeconds);

	/** Queues audio of the stream; the first audio after a start or an underflow starts the jitter buffer's time. Game thread. */
	void QueueStreamAudio(const uint8* InAudio, int32 InBytes);

	/** Everything has been queued: play what is left whatever its length, then end. */
	void MarkComplete();

	/** Samples handed to the renderer so far. */
	int64 GetSamplesPlayed() const;

	virtual int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded) override;

private:
	void PostToStream(TUniqueFunction<void(UVocalithSpeechStream&)> Report);

	TWeakObjectPtr<UVocalithSpeechStream> Stream;
	std::atomic<int32> JitterBufferBytes = 0;
	std::atomic<double> JitterBufferSeconds = 0.0;
	/** FPlatformTime::Seconds() when the first audio came since playback last waited; 0 while none has. */
	std::atomic<double> FirstAudioSeconds = 0.0;
	std::atomic<bool> bComplete = false;
	std::atomic<int64> SamplesPlayed = 0;
	// Render thread only.
	bool bBuffering = true;
	bool bStarted = false;
	bool bEnded = false;
	int32 UnderflowCount = 0;
};
