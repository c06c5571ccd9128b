#pragma once

#include "CoreTypes.h"

/**
 * What one game-thread task cost: its wall time, the CPU time the game thread spent in it, and the
 * context switches it went through (voluntary: it waited; involuntary: it was taken off its core).
 * Wall time well above CPU time with involuntary switches means the task waited for a core.
 */
struct FHostTaskCost
{
	double WallSeconds = 0.0;
	double CpuSeconds = 0.0;
	int64 VoluntarySwitches = 0;
	int64 InvoluntarySwitches = 0;
};

/** Measures the calling thread from construction to Stop. */
class CORE_API FHostTaskTimer
{
public:
	FHostTaskTimer();

	/** The cost since construction; call on the thread that constructed the timer. */
	FHostTaskCost Stop() const;

private:
	FHostTaskCost Start;
};
