#pragma once

#include "CoreMinimal.h"

#include <memory>
#include <string>

/** Where the mixed blocks go. Each call writes one block of interleaved 16-bit frames. */
class IAudioOutput
{
public:
	virtual ~IAudioOutput() = default;

	/** Writes the block, at real-time pace unless the output runs faster; false when the output failed. */
	virtual bool Write(const int16* Samples, int32 Frames) = 0;
};

/** A WAV file of every block written, whole once the output is destroyed (its sizes are brought up to date every 100 ms until then); null when it cannot be created. */
std::unique_ptr<IAudioOutput> MakeWavFileOutput(const std::string& Path, int32 SampleRate, int32 NumChannels, bool bFasterThanRealTime, std::string& OutError);

/** A playback stream of the machine's sound server; null with the server's reason when there is none. */
std::unique_ptr<IAudioOutput> MakePulseOutput(int32 SampleRate, int32 NumChannels, int32 BlockFrames, std::string& OutError);

/** Drops every block, at real-time pace. */
std::unique_ptr<IAudioOutput> MakeSilentOutput(int32 SampleRate);
