#pragma once

#include "CoreMinimal.h"

#include <string>
#include <vector>

/** A virtual microphone of the project's configuration: a device name for a WAV file. */
struct FVirtualMicrophoneDevice
{
	FString Name;
	/** The file's path, relative paths taken from the project folder. */
	std::string File;
	/** Whether an empty device name opens this one. */
	bool bIsDefault = false;
};

/**
 * The virtual microphones of the [Voice] section: the one that VirtualMicrophoneFile names (the
 * default device, called VirtualMicrophoneName or "Virtual Microphone"), then those of
 * VirtualMicrophones, "Name=File" pairs separated by ';'.
 */
std::vector<FVirtualMicrophoneDevice> GetVirtualMicrophoneDevices();
