// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "Sound/VocalithCaptureDeviceList.h"

#include "AudioCaptureCore.h"

namespace VocalithCaptureDeviceList
{
TArray<FVocalithCaptureDevice> GetCaptureDevices()
{
	Audio::FAudioCapture AudioCapture;
	TArray<Audio::FCaptureDeviceInfo> Infos;
	AudioCapture.GetCaptureDevicesAvailable(Infos);
	Audio::FCaptureDeviceInfo Default;
	const bool bHaveDefault = AudioCapture.GetCaptureDeviceInfo(Default, INDEX_NONE);
	TArray<FVocalithCaptureDevice> Devices;
	for (const Audio::FCaptureDeviceInfo& Info : Infos)
	{
		FVocalithCaptureDevice& Device = Devices.AddDefaulted_GetRef();
		Device.Name = Info.DeviceName;
		Device.Id = Info.DeviceId;
		Device.bIsDefault = bHaveDefault && Info.DeviceId == Default.DeviceId;
	}
	return Devices;
}
} // namespace VocalithCaptureDeviceList
