#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** A recording source of the sound server. */
struct FPulseSource
{
	/** The server's name, which a recording stream opens. */
	std::string Name;
	/** The name shown to people. */
	std::string Description;
	int32_t NumChannels = 0;
	int32_t SampleRate = 0;
	bool bIsDefault = false;
};

/**
 * The sound server's sources that record from an input (the monitors of its outputs left out),
 * in the server's order; empty when no server answers. Blocks while the server answers.
 */
std::vector<FPulseSource> ListPulseSources();
