#include "VocalithInputLevel.h"
#include "VocalithVoiceActivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int32 SampleRate = 16000;

/** One poll fed to the detector: Milliseconds of audio at Amplitude (none when Delivered is false) over Milliseconds of time. */
struct FPoll
{
	int Milliseconds;
	int16_t Amplitude;
	bool bDelivered = true;
};

std::vector<FPoll> Repeat(int Count, FPoll Poll)
{
	return std::vector<FPoll>(size_t(Count), Poll);
}

std::vector<FPoll> Join(std::initializer_list<std::vector<FPoll>> Parts)
{
	std::vector<FPoll> Joined;
	for (const std::vector<FPoll>& Part : Parts)
	{
		Joined.insert(Joined.end(), Part.begin(), Part.end());
	}
	return Joined;
}
} // namespace

TEST(VoiceActivityDetectorTest, ReportsSpeechAndItsEndAtThePollTheyHappenIn)
{
	constexpr int16_t Loud = 3000;
	constexpr int16_t Quiet = 30;
	struct FCase
	{
		const char* Name;
		std::vector<FPoll> Polls;
		/** (poll index, speaking) of every change. */
		std::vector<std::pair<int, bool>> Expected;
	};
	// Minimum speech 100 ms, trailing silence 300 ms, polls of 50 ms unless a case says otherwise.
	const std::vector<FCase> Cases = {
		{"speech, then silence as long as the trailing silence", Join({Repeat(4, {50, Loud}), Repeat(6, {50, Quiet})}), {{1, true}, {9, false}}},
		{"a device that delivers nothing in silence", Join({Repeat(4, {50, Loud}), Repeat(6, {50, 0, false})}), {{1, true}, {9, false}}},
		{"a pause shorter than the trailing silence", Join({Repeat(4, {50, Loud}), Repeat(5, {50, Quiet}), Repeat(2, {50, Loud}), Repeat(6, {50, Quiet})}), {{1, true}, {16, false}}},
		{"a noise shorter than the minimum speech", Join({Repeat(1, {50, Loud}), Repeat(6, {50, Quiet}), Repeat(1, {50, Loud}), Repeat(6, {50, Quiet})}), {}},
		{"noises within one utterance add up", Join({Repeat(1, {50, Loud}), Repeat(2, {50, Quiet}), Repeat(1, {50, Loud}), Repeat(6, {50, Quiet})}), {{3, true}, {9, false}}},
		// 7 ms polls: 10 ms frames run across them; speech ends at 210 ms, the silence is due at 510 ms.
		{"frames across polls", Join({Repeat(30, {7, Loud}), Repeat(60, {7, Quiet})}), {{14, true}, {72, false}}},
		{"speech again after its end", Join({Repeat(4, {50, Loud}), Repeat(6, {50, Quiet}), Repeat(2, {50, Loud})}), {{1, true}, {9, false}, {11, true}}},
	};
	FVocalithVoiceActivitySettings Settings;
	Settings.Threshold = 0.02f;
	Settings.MinSpeechSeconds = 0.1f;
	Settings.TrailingSilenceSeconds = 0.3f;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FVocalithVoiceActivityDetector Detector(Settings, SampleRate);
		std::vector<std::pair<int, bool>> Changes;
		for (size_t Index = 0; Index < Case.Polls.size(); ++Index)
		{
			const FPoll& Poll = Case.Polls[Index];
			const std::vector<int16_t> Samples(Poll.bDelivered ? size_t(Poll.Milliseconds * SampleRate / 1000) : 0, Poll.Amplitude);
			Detector.Feed(Samples.data(), int32(Samples.size()), Poll.Milliseconds / 1000.0, [&](bool bSpeaking)
				{
					Changes.emplace_back(int(Index), bSpeaking);
				});
		}
		EXPECT_EQ(Changes, Case.Expected);
		EXPECT_EQ(Detector.IsSpeaking(), !Case.Expected.empty() && Case.Expected.back().second);
	}
}

TEST(InputLevelTest, MatchesTheSamplesRootMeanSquareAndPeak)
{
	std::mt19937 Random(14);
	std::uniform_int_distribution<int> AnySample(-32768, 32767);
	std::vector<int16_t> Noise(800);
	for (int16_t& Sample : Noise)
	{
		Sample = int16_t(AnySample(Random));
	}
	const std::vector<std::vector<int16_t>> Cases = {{}, {0, 0, 0}, {-32768}, {32767, -32768}, {100, -300, 200}, Noise};
	for (const std::vector<int16_t>& Samples : Cases)
	{
		SCOPED_TRACE(testing::PrintToString(Samples.size()) + " samples");
		double Squares = 0.0;
		double Peak = 0.0;
		for (const int16_t Sample : Samples)
		{
			Squares += double(Sample) * Sample;
			Peak = std::max(Peak, std::fabs(double(Sample)));
		}
		const double Rms = Samples.empty() ? 0.0 : std::sqrt(Squares / double(Samples.size()));
		const FVocalithInputLevel Level = FVocalithInputLevel::Measure(Samples.data(), int32(Samples.size()));
		EXPECT_NEAR(Level.Rms, Rms / 32768.0, 1e-6);
		EXPECT_NEAR(Level.Peak, Peak / 32768.0, 1e-6);
	}
}
