#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IVoiceCapture;

/**
 * Voice capture. It is off unless the game project's Config/DefaultEngine.ini has a [Voice]
 * section with bEnabled=true. The same section's VirtualMicrophoneFile, when set, names a 16-bit
 * PCM WAV file (relative to the project folder) that stands in for the microphone, played at
 * real-time pace; otherwise capture uses the sound server's default source. With
 * VirtualMicrophoneSilenceThreshold above 0 (a fraction of full scale) the virtual microphone
 * drops every 10 ms block whose loudest sample stays below it, as gated platform capture does.
 */
class VOICE_API FVoiceModule : public IModuleInterface
{
public:
	/** The module, loaded on first use. */
	static FVoiceModule& Get();

	/** Whether the configuration enables voice. */
	bool IsVoiceEnabled() const;

	/** A capture object for DeviceName (empty: the default device), or null when voice is disabled or the device cannot be prepared. */
	virtual TSharedPtr<IVoiceCapture> CreateVoiceCapture(const FString& DeviceName, int32 SampleRate, int32 NumChannels);
};
