// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundWaveProcedural.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <atomic>

#include "VocalithStreamSoundWave.generated.h"

class UVocalithSpeechStream;

/**
 * The sound of a speech stream. It holds back what is queued until the jitter buffer is full, at the
 * start and again after an underflow, so that playback never stutters on a few samples; the renderer
 * meanwhile plays silence. Started, underflow and end are reported to the stream on the game thread.
 */
UCLASS()
class UVocalithStreamSoundWave : public USoundWaveProcedural
{
	GENERATED_BODY()

public:
	/** The stream to report to, and the bytes to hold before playing. */
	void Configure(UVocalithSpeechStream* InStream, int32 InJitterBufferBytes);

	/** Everything has been queued: play what is left whatever its length, then end. */
	void MarkComplete();

	/** Samples handed to the renderer so far. */
	int64 GetSamplesPlayed() const;

	virtual int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded) override;

private:
	void PostToStream(TUniqueFunction<void(UVocalithSpeechStream&)> Report);

	TWeakObjectPtr<UVocalithSpeechStream> Stream;
	std::atomic<int32> JitterBufferBytes = 0;
	std::atomic<bool> bComplete = false;
	std::atomic<int64> SamplesPlayed = 0;
	// Render thread only.
	bool bBuffering = true;
	bool bStarted = false;
	bool bEnded = false;
	int32 UnderflowCount = 0;
};
