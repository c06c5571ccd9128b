#include "HAL/PlatformProcess.h"

#include <chrono>
#include <thread>

void FPlatformProcess::Sleep(float Seconds)
{
	if (Seconds <= 0.0f)
	{
		std::this_thread::yield();
		return;
	}
	std::this_thread::sleep_for(std::chrono::duration<float>(Seconds));
}
