#pragma once

#include "CoreMinimal.h"

#include <chrono>
#include <thread>

/** Holds a writer to the pace of the audio clock: each block waits until the frames before it have had their time. */
class FRealTimePace
{
public:
	explicit FRealTimePace(int32 InSampleRate)
		: SampleRate(InSampleRate)
	{
	}

	void Wait(int32 Frames)
	{
		std::this_thread::sleep_until(Start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(double(FramesDone) / SampleRate)));
		FramesDone += Frames;
	}

private:
	int32 SampleRate;
	int64 FramesDone = 0;
	std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
};
