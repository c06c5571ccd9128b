#pragma once

#include "CoreMinimal.h"

/** One device that FVoiceModule::CreateVoiceCapture can open. */
struct FVoiceCaptureDevice
{
	/** The name shown to players; CreateVoiceCapture accepts it, or Id. */
	FString Name;
	/** The sound server's name of the source, or the virtual microphone's file. */
	FString Id;
	int32 NumChannels = 0;
	int32 SampleRate = 0;
	/** Whether an empty device name opens this device. */
	bool bIsDefault = false;
};

/**
 * Host only, not in the engine: the devices the Voice module captures from, for the host's
 * AudioCaptureCore module, which a game asks for the list. They are the virtual microphones of
 * the project's [Voice] section (see FVoiceModule), then the sound server's sources (monitors of
 * its outputs left out). None when voice is disabled.
 */
namespace VoiceCaptureDevices
{
VOICE_API TArray<FVoiceCaptureDevice> GetCaptureDevices();
} // namespace VoiceCaptureDevices
