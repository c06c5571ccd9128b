// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "Containers/Ticker.h"
#include "CoreMinimal.h"

class IVoiceCapture;

namespace VocalithAudioCaptureHandle
{
struct FAudioCapture;
}

/**
 * The microphone kept open between push-to-talk sessions: it polls the device on the game thread
 * and keeps only its latest audio, so that a session can begin with what was said just before it
 * started. Memory stays bounded in every state. Game thread only.
 */
class FVocalithPreRoll
{
public:
	FVocalithPreRoll() = default;
	~FVocalithPreRoll();

	FVocalithPreRoll(const FVocalithPreRoll&) = delete;
	FVocalithPreRoll& operator=(const FVocalithPreRoll&) = delete;

	/**
	 * Opens the microphone InDeviceName (empty: the default one) unless it is open already and keeps
	 * only its last InMilliseconds; false when it does not open.
	 */
	bool Keep(int32 InMilliseconds, const FString& InDeviceName);
	/** A session is starting: from now on nothing more is dropped (up to a bound) until HandOver. */
	void Hold();
	/** Closes the microphone and forgets its audio. */
	void Stop();

	bool IsOpen() const;
	bool IsHolding() const { return bHolding; }

	/** Appends the kept audio to OutAudio and gives up the open device to the caller; closed afterwards. */
	TSharedPtr<IVoiceCapture> HandOver(TArray<uint8>& OutAudio);

private:
	bool OnPoll(float DeltaTime);
	/** Drops the oldest bytes beyond Limit. */
	void DropOldest(int32 Limit);

	TArray<uint8> Kept;
	TSharedPtr<VocalithAudioCaptureHandle::FAudioCapture, ESPMode::ThreadSafe> Capture;
	FTSTicker::FDelegateHandle PollHandle;
	FString DeviceName;
	int32 KeptBytes = 0;
	bool bHolding = false;
};
