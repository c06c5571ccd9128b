#pragma once

#include "CoreTypes.h"

struct CORE_API FPlatformProcess
{
	/** Suspends the calling thread; 0 gives up the rest of its time slice. */
	static void Sleep(float Seconds);
};
