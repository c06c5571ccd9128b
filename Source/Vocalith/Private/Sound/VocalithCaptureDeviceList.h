// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithCaptureDevice.h"

namespace VocalithCaptureDeviceList
{
/** The platform's capture devices in its order, the default one marked. */
TArray<FVocalithCaptureDevice> GetCaptureDevices();
} // namespace VocalithCaptureDeviceList
