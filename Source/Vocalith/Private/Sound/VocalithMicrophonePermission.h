// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

namespace VocalithMicrophonePermission
{
/** The permission the microphone needs on Android. */
extern const TCHAR* const AndroidPermission;

/**
 * Makes sure the game may record: on Android asks the player for RECORD_AUDIO unless it was
 * granted before, and calls OnResult on the game thread with the answer; elsewhere calls
 * OnResult(true) at once, before returning.
 */
void Request(TFunction<void(bool bGranted)> OnResult);
} // namespace VocalithMicrophonePermission
