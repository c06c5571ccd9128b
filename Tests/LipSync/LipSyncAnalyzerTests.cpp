// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "LipSyncSignals.h"
#include "VocalithLipSyncAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace VocalithTest;

namespace
{
using LipSyncSignals::ToPCM;

/** Two and a half samples. */
TArray<uint8> OddPCM()
{
	TArray<uint8> PCM = ToPCM({1, 2, 3});
	PCM.SetNum(5);
	return PCM;
}

TArray<FVocalithLipSyncFrame> Analyze(const std::vector<int16_t>& Samples, int SampleRate)
{
	TArray<FVocalithLipSyncFrame> Frames;
	FString Error;
	EXPECT_TRUE(FVocalithLipSyncAnalyzer::AnalyzePCM(ToPCM(Samples), SampleRate, Frames, Error)) << TCHAR_TO_UTF8(*Error);
	return Frames;
}

float WeightOf(const FVocalithLipSyncFrame& Frame, std::initializer_list<EVocalithViseme> Group)
{
	float Sum = 0.0f;
	for (EVocalithViseme Viseme : Group)
	{
		Sum += Frame.GetWeight(Viseme);
	}
	return Sum;
}

/** Every frame is a distribution over the visemes and opens the mouth within 0..1. */
void ExpectWellFormed(const TArray<FVocalithLipSyncFrame>& Frames)
{
	for (const FVocalithLipSyncFrame& Frame : Frames)
	{
		float Sum = 0.0f;
		for (float Weight : Frame.Weights)
		{
			ASSERT_TRUE(std::isfinite(Weight));
			ASSERT_GE(Weight, 0.0f);
			Sum += Weight;
		}
		ASSERT_NEAR(Sum, 1.0f, 1e-4f);
		ASSERT_TRUE(std::isfinite(Frame.MouthOpen));
		ASSERT_GE(Frame.MouthOpen, 0.0f);
		ASSERT_LE(Frame.MouthOpen, 1.0f);
	}
}

/** The share of frames from First to Last (inclusive) whose dominant viseme is one of Group. */
double ShareDominatedBy(const TArray<FVocalithLipSyncFrame>& Frames, int First, int Last, std::initializer_list<EVocalithViseme> Group)
{
	int Count = 0;
	for (int Index = First; Index <= Last; ++Index)
	{
		const EVocalithViseme Dominant = Frames[Index].GetDominantViseme();
		Count += std::find(Group.begin(), Group.end(), Dominant) != Group.end() ? 1 : 0;
	}
	return double(Count) / (Last - First + 1);
}

struct FVowelCase
{
	const char* Name;
	int SampleRate;
	double FirstFormant;
	double SecondFormant;
	std::initializer_list<EVocalithViseme> Group;
};
} // namespace

TEST(LipSyncAnalyzerTests, SilenceClosesTheMouth)
{
	for (int SampleRate : {8000, 16000, 48000})
	{
		std::vector<int16_t> Samples = LipSyncSignals::Silence(SampleRate, 0.3);
		// A whisper of noise far below speech is silence too.
		LipSyncSignals::Append(Samples, LipSyncSignals::Noise(SampleRate, 0.3, 0.0005, false));
		const TArray<FVocalithLipSyncFrame> Frames = Analyze(Samples, SampleRate);
		ASSERT_EQ(Frames.Num(), 60) << SampleRate;
		ExpectWellFormed(Frames);
		for (const FVocalithLipSyncFrame& Frame : Frames)
		{
			EXPECT_GT(Frame.GetWeight(EVocalithViseme::Sil), 0.99f) << SampleRate;
			EXPECT_LT(Frame.MouthOpen, 0.01f) << SampleRate;
		}
	}
}

TEST(LipSyncAnalyzerTests, SustainedVowelGivesItsGroup)
{
	const FVowelCase Cases[] = {
		{"aa", 16000, 780.0, 1250.0, {EVocalithViseme::Aa}},
		{"aa at 44.1 kHz", 44100, 780.0, 1250.0, {EVocalithViseme::Aa}},
		{"ee", 48000, 300.0, 2250.0, {EVocalithViseme::E, EVocalithViseme::Ih}},
		{"eh", 22050, 550.0, 1850.0, {EVocalithViseme::E, EVocalithViseme::Ih}},
		{"oo", 16000, 320.0, 800.0, {EVocalithViseme::Oh, EVocalithViseme::Ou}},
		{"oh at 8 kHz", 8000, 520.0, 880.0, {EVocalithViseme::Oh, EVocalithViseme::Ou}},
	};
	for (const FVowelCase& Case : Cases)
	{
		std::vector<int16_t> Samples = LipSyncSignals::Silence(Case.SampleRate, 0.1);
		LipSyncSignals::Append(Samples, LipSyncSignals::Vowel(Case.SampleRate, 0.5, Case.FirstFormant, Case.SecondFormant));
		const TArray<FVocalithLipSyncFrame> Frames = Analyze(Samples, Case.SampleRate);
		ExpectWellFormed(Frames);
		EXPECT_GE(ShareDominatedBy(Frames, 15, Frames.Num() - 1, Case.Group), 0.9) << Case.Name;
		float Open = 0.0f;
		for (int Index = 15; Index < Frames.Num(); ++Index)
		{
			Open += Frames[Index].MouthOpen / (Frames.Num() - 15);
		}
		EXPECT_GT(Open, 0.3f) << Case.Name;
	}
}

TEST(LipSyncAnalyzerTests, ClosureThenBurstGivesClosedLips)
{
	std::vector<int16_t> Samples = LipSyncSignals::Vowel(16000, 0.3, 780.0, 1250.0);
	LipSyncSignals::Append(Samples, LipSyncSignals::Silence(16000, 0.08));
	// The release: a short burst of noise, then the vowel again.
	LipSyncSignals::Append(Samples, LipSyncSignals::Noise(16000, 0.015, 0.4, false));
	LipSyncSignals::Append(Samples, LipSyncSignals::Vowel(16000, 0.3, 780.0, 1250.0));
	const TArray<FVocalithLipSyncFrame> Frames = Analyze(Samples, 16000);
	ExpectWellFormed(Frames);
	// The burst begins at 380 ms: frame 38.
	EXPECT_GE(ShareDominatedBy(Frames, 38, 39, {EVocalithViseme::PP}), 0.5);
	EXPECT_EQ(ShareDominatedBy(Frames, 5, 29, {EVocalithViseme::PP}), 0.0);
	EXPECT_GE(ShareDominatedBy(Frames, 31, 37, {EVocalithViseme::Sil}), 0.8);
}

TEST(LipSyncAnalyzerTests, HissGivesAFricative)
{
	for (int SampleRate : {16000, 48000})
	{
		std::vector<int16_t> Samples = LipSyncSignals::Vowel(SampleRate, 0.2, 780.0, 1250.0);
		LipSyncSignals::Append(Samples, LipSyncSignals::Noise(SampleRate, 0.3, 0.3, true));
		const TArray<FVocalithLipSyncFrame> Frames = Analyze(Samples, SampleRate);
		ExpectWellFormed(Frames);
		EXPECT_GE(ShareDominatedBy(Frames, 23, Frames.Num() - 1, {EVocalithViseme::SS, EVocalithViseme::FF}), 0.9) << SampleRate;
		EXPECT_GT(WeightOf(Frames[40], {EVocalithViseme::SS, EVocalithViseme::FF, EVocalithViseme::CH, EVocalithViseme::TH}), 0.8f);
	}
}

TEST(LipSyncAnalyzerTests, ARoomsNoiseIsSilenceAndAVowelOverItIsTheVowel)
{
	// A microphone's room: steady noise about 53 dB under full scale, then a vowel spoken over it.
	std::vector<int16_t> Samples = LipSyncSignals::Noise(16000, 1.1, 0.004, false);
	const std::vector<int16_t> Vowel = LipSyncSignals::Vowel(16000, 0.5, 780.0, 1250.0);
	for (size_t Index = 0; Index < Vowel.size(); ++Index)
	{
		Samples[8000 + Index] = int16_t(Samples[8000 + Index] + Vowel[Index]);
	}
	const TArray<FVocalithLipSyncFrame> Frames = Analyze(Samples, 16000);
	ExpectWellFormed(Frames);
	EXPECT_GE(ShareDominatedBy(Frames, 0, 49, {EVocalithViseme::Sil}), 0.95);
	EXPECT_LT(Frames[30].MouthOpen, 0.05f);
	EXPECT_GE(ShareDominatedBy(Frames, 53, 99, {EVocalithViseme::Aa}), 0.9);
	EXPECT_GT(Frames[80].MouthOpen, 0.3f);
}

TEST(LipSyncAnalyzerTests, FullScaleClippingStaysFinite)
{
	std::vector<int16_t> Samples;
	for (int Index = 0; Index < 48000; ++Index)
	{
		Samples.push_back((Index / 60) % 2 ? int16_t(32767) : int16_t(-32768));
	}
	ExpectWellFormed(Analyze(Samples, 48000));
}

TEST(LipSyncAnalyzerTests, PiecesOfAnySizeGiveTheFramesOfTheWhole)
{
	std::vector<int16_t> Samples = LipSyncSignals::Vowel(44100, 0.2, 550.0, 1850.0);
	LipSyncSignals::Append(Samples, LipSyncSignals::Noise(44100, 0.1, 0.3, true));
	const TArray<FVocalithLipSyncFrame> Whole = Analyze(Samples, 44100);
	ASSERT_EQ(Whole.Num(), 30);

	FVocalithLipSyncAnalyzer Analyzer;
	ASSERT_TRUE(Analyzer.Initialize(44100));
	std::vector<FVocalithLipSyncFrame> Frames;
	const int PieceSizes[] = {1, 7, 441, 0, 3000, 13};
	size_t Offset = 0;
	for (int Piece = 0; Offset < Samples.size(); ++Piece)
	{
		const int Count = std::min<int>(PieceSizes[Piece % UE_ARRAY_COUNT(PieceSizes)], int(Samples.size() - Offset));
		Analyzer.Process(Samples.data() + Offset, Count, [&Frames](const FVocalithLipSyncFrame& Frame)
			{
				Frames.push_back(Frame);
			});
		Offset += Count;
	}
	Analyzer.Flush([&Frames](const FVocalithLipSyncFrame& Frame)
		{
			Frames.push_back(Frame);
		});
	ASSERT_EQ(int(Frames.size()), Whole.Num());
	for (int Index = 0; Index < Whole.Num(); ++Index)
	{
		for (int Viseme = 0; Viseme < VocalithVisemeCount; ++Viseme)
		{
			ASSERT_EQ(Frames[Index].Weights[Viseme], Whole[Index].Weights[Viseme]) << Index;
		}
	}
}

TEST(LipSyncAnalyzerTests, InputItCannotReadIsRefusedWithItsReason)
{
	struct FCase
	{
		TArray<uint8> PCM;
		int SampleRate;
		const char* Reason;
	};
	const FCase Cases[] = {
		{TArray<uint8>(), 16000, "the audio is empty"},
		{OddPCM(), 16000, "the audio has 5 bytes, which is no whole number of 16-bit samples"},
		{ToPCM({1, 2, 3}), 1, "a sample rate of 1 Hz cannot be analysed (from 4000 to 192000 Hz can)"},
		{ToPCM({1, 2, 3}), 384000, "a sample rate of 384000 Hz cannot be analysed (from 4000 to 192000 Hz can)"},
		{ToPCM({1, 2, 3}), 0, "a sample rate of 0 Hz cannot be analysed (from 4000 to 192000 Hz can)"},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FVocalithLipSyncFrame> Frames;
		Frames.AddDefaulted(2);
		FString Error;
		EXPECT_FALSE(FVocalithLipSyncAnalyzer::AnalyzePCM(Case.PCM, Case.SampleRate, Frames, Error));
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Error)), Case.Reason);
		EXPECT_EQ(Frames.Num(), 0);
	}
	// An analyzer that could not start reads nothing.
	FVocalithLipSyncAnalyzer Analyzer;
	EXPECT_FALSE(Analyzer.Initialize(1));
	const int16 Samples[320] = {};
	int Calls = 0;
	Analyzer.Process(Samples, 320, [&Calls](const FVocalithLipSyncFrame&)
		{
			++Calls;
		});
	EXPECT_EQ(Calls, 0);
}
