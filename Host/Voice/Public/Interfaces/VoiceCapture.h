#pragma once

#include "CoreMinimal.h"

namespace EVoiceCaptureState
{
enum Type
{
	UnInitialized,
	NotCapturing,
	Ok,
	NoData,
	Stopping,
	BufferTooSmall,
	Error
};
}

/**
 * A capture device delivering signed 16-bit little-endian samples, channels interleaved. The
 * engine ticks the capture on the game thread and does not lock its buffer: Start, Stop,
 * GetCaptureState and GetVoiceData are game-thread calls, and fail a check on any other thread.
 */
class IVoiceCapture : public TSharedFromThis<IVoiceCapture>
{
public:
	virtual ~IVoiceCapture() = default;

	/** Prepares the device (empty DeviceName: the default one) for SampleRate and NumChannels (1 or 2). */
	virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) = 0;

	/** Starts capturing; false when the device cannot be opened. */
	virtual bool Start() = 0;

	/** Stops capturing; what was not collected yet is dropped. */
	virtual void Stop() = 0;

	virtual bool IsCapturing() = 0;

	/** Ok with the byte count waiting in OutAvailableVoiceData, NoData when none waits, NotCapturing when stopped. */
	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const = 0;

	/** Copies up to InVoiceBufferSize waiting bytes (whole sample frames) and reports the count copied. */
	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData) = 0;
};
