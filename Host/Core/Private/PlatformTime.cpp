#include "HAL/PlatformTime.h"

#include <chrono>

double FPlatformTime::Seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64 FPlatformTime::Cycles64()
{
	return static_cast<uint64>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double FPlatformTime::GetSecondsPerCycle64()
{
	return static_cast<double>(std::chrono::steady_clock::period::num) / static_cast<double>(std::chrono::steady_clock::period::den);
}
