#include "LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int BarCells = 20;
constexpr double FloorDecibels = -60.0;

double ToDecibels(float InLevel)
{
	return InLevel > 0.0f ? std::max(FloorDecibels, 20.0 * std::log10(double(InLevel))) : FloorDecibels;
}
} // namespace

std::string FormatLevelMeter(float InRms, float InPeak)
{
	const double Filled = (ToDecibels(InRms) - FloorDecibels) / -FloorDecibels * BarCells;
	const int Cells = std::clamp(int(std::lround(Filled)), 0, BarCells);
	char Figure[16];
	std::snprintf(Figure, sizeof(Figure), "%3.0f dB", ToDecibels(InPeak));
	return "mic [" + std::string(size_t(Cells), '#') + std::string(size_t(BarCells - Cells), ' ') + "] " + Figure;
}
