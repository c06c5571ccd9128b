#include "VoiceCaptureDevices.h"

#include "Pcm16Audio.h"
#include "PulseSources.h"
#include "VirtualMicrophoneDevices.h"
#include "VoiceModule.h"

TArray<FVoiceCaptureDevice> VoiceCaptureDevices::GetCaptureDevices()
{
	TArray<FVoiceCaptureDevice> Devices;
	if (!FVoiceModule::Get().IsVoiceEnabled())
	{
		return Devices;
	}
	bool bHaveDefault = false;
	for (const FVirtualMicrophoneDevice& Virtual : GetVirtualMicrophoneDevices())
	{
		FVoiceCaptureDevice& Device = Devices.AddDefaulted_GetRef();
		Device.Name = Virtual.Name;
		Device.Id = UTF8_TO_TCHAR(Virtual.File.c_str());
		Device.bIsDefault = Virtual.bIsDefault;
		bHaveDefault |= Virtual.bIsDefault;
		// An unreadable file is still a device: opening it says what is wrong with the file.
		FPcm16Audio Audio;
		std::string Ignored;
		if (ReadPcm16Wav(Virtual.File, Audio, Ignored))
		{
			Device.NumChannels = Audio.NumChannels;
			Device.SampleRate = Audio.SampleRate;
		}
	}
	for (const FPulseSource& Source : ListPulseSources())
	{
		FVoiceCaptureDevice& Device = Devices.AddDefaulted_GetRef();
		Device.Name = UTF8_TO_TCHAR(Source.Description.c_str());
		Device.Id = UTF8_TO_TCHAR(Source.Name.c_str());
		Device.NumChannels = Source.NumChannels;
		Device.SampleRate = Source.SampleRate;
		Device.bIsDefault = Source.bIsDefault && !bHaveDefault;
	}
	return Devices;
}
