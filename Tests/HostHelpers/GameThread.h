#pragma once

#include "HostLoop.h"

namespace VocalithTest
{
/** Ticks the game thread until Condition holds or TimeoutSeconds pass; whether it held. */
template<typename ConditionType>
bool PumpUntil(ConditionType&& Condition, double TimeoutSeconds = 10.0)
{
	return FHostLoop::Get().TickUntil(Condition, TimeoutSeconds);
}

/** Ticks the game thread for a while, to let late callbacks show up if any would. */
inline void PumpFor(double Seconds)
{
	FHostLoop::Get().TickUntil([]()
		{
			return false;
		},
		Seconds);
}
} // namespace VocalithTest
