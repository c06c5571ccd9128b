#include "LevelMeter.h"

#include <gtest/gtest.h>

TEST(LevelMeterTest, BarFollowsTheLoudnessInDecibelsAndTheFigureThePeak)
{
	struct FCase
	{
		float Rms;
		float Peak;
		const char* Expected;
	};
	const FCase Cases[] = {
		{0.0f, 0.0f, "mic [                    ] -60 dB"},
		{0.0001f, 0.0005f, "mic [                    ] -60 dB"},
		{0.01f, 0.05f, "mic [#######             ] -26 dB"},
		{0.1f, 0.5f, "mic [#############       ]  -6 dB"},
		{1.0f, 1.0f, "mic [####################]   0 dB"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FormatLevelMeter(Case.Rms, Case.Peak), Case.Expected) << Case.Rms << " " << Case.Peak;
	}
}
