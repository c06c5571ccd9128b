#pragma once

#include "CoreTypes.h"
#include "Logging/LogMacros.h"

class FOutputDeviceRedirector;

/** Where log lines go; see FOutputDeviceRedirector. */
extern CORE_API FOutputDeviceRedirector* GLog;

/** Whether the calling thread is the game thread, the one that runs the host loop (FHostLoop). */
CORE_API bool IsInGameThread();

CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All);
