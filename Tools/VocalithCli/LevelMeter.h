#pragma once

#include <string>

/**
 * The microphone's level as a line of text for a terminal, e.g. "mic [########            ] -27 dB":
 * the bar runs from -60 dB (empty) to full scale, from the level's root mean square; the figure is
 * the peak in decibels of full scale. Levels are fractions of full scale (0 to 1).
 */
std::string FormatLevelMeter(float InRms, float InPeak);
