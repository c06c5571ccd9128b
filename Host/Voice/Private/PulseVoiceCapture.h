#pragma once

#include "CoreMinimal.h"
#include "Interfaces/VoiceCapture.h"
#include "PulseRecorder.h"

#include <mutex>
#include <string>

/** The machine's capture device through the sound server (PulseAudio, or PipeWire's PulseAudio interface). */
class FPulseVoiceCapture : public IVoiceCapture
{
public:
	/** Only keeps the settings: the device is opened by Start. */
	virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) override;
	/** Opens the device; false (with a warning) when there is no sound server or no such device. */
	virtual bool Start() override;
	virtual void Stop() override;
	virtual bool IsCapturing() override;
	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override;
	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData) override;

private:
	std::string DeviceName;
	int32 SampleRate = 0;
	int32 NumChannels = 0;

	mutable std::mutex Mutex;
	FPulseRecorder Recorder;
};
