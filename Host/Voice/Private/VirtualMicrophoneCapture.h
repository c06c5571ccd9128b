#pragma once

#include "CoreMinimal.h"
#include "Interfaces/VoiceCapture.h"
#include "Pcm16Audio.h"

#include <chrono>
#include <mutex>
#include <string>

/**
 * A microphone that plays a WAV file: from Start on, the file's samples (converted to the
 * requested rate and channels) become available as fast as a real device would deliver them,
 * and nothing after the end of the file.
 */
class FVirtualMicrophoneCapture : public IVoiceCapture
{
public:
	explicit FVirtualMicrophoneCapture(std::string InFilePath);

	/** Reads and converts the file; false (with a warning) when it is not a 16-bit PCM WAV file. */
	virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) override;
	/** Plays the file from its beginning. */
	virtual bool Start() override;
	virtual void Stop() override;
	virtual bool IsCapturing() override;
	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override;
	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData) override;

private:
	size_t GetAvailableFrames() const;

	const std::string FilePath;
	FPcm16Audio Audio;
	size_t FrameCount = 0;

	mutable std::mutex Mutex;
	bool bCapturing = false;
	std::chrono::steady_clock::time_point StartTime;
	size_t DeliveredFrames = 0;
};
