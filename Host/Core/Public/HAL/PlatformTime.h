#pragma once

#include "CoreTypes.h"

struct CORE_API FPlatformTime
{
	/** Seconds on a monotonic clock, from an arbitrary start. */
	static double Seconds();

	/** Ticks of the same clock; GetSecondsPerCycle64 converts them. */
	static uint64 Cycles64();

	static double GetSecondsPerCycle64();
};
