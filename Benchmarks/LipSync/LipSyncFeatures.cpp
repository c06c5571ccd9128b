// Writes what the lip-sync network reads for every 10 ms frame of the corpus, with the frame's
// viseme, its openness, whether it is held out of training and its voice (-1 for none), for
// TrainLipSyncModel.py. Each row is FeatureCount + 4 little-endian floats; the file starts with FeatureCount as a 32-bit integer.
// Beside the corpus, it writes each training sentence again over a room's noise (30 to 50 dB below
// the sentence's loudest 10 ms), as recordings and microphones have one, and played 12 % slower
// and faster (formants and pitch shifted as another voice's would be), and formant-synthesized
// vowels, hisses and closures with bursts at the rates a game plays, so that the network knows the
// plain cases, and slow and fast inputs.

#include "LipSyncCorpus.h"
#include "LipSyncSignals.h"
#include "VocalithLipSyncAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace VocalithTest;

struct FVowelRegion
{
	EVocalithViseme Viseme;
	float LowestFirst, HighestFirst, LowestSecond, HighestSecond;
};

const FVowelRegion VowelRegions[] = {
	{EVocalithViseme::Aa, 650.0f, 850.0f, 1100.0f, 1400.0f},
	{EVocalithViseme::E, 450.0f, 600.0f, 1700.0f, 2000.0f},
	{EVocalithViseme::Ih, 280.0f, 400.0f, 2000.0f, 2400.0f},
	{EVocalithViseme::Oh, 450.0f, 600.0f, 800.0f, 1000.0f},
	{EVocalithViseme::Ou, 280.0f, 380.0f, 700.0f, 900.0f},
};

/** A synthetic utterance: its samples and the end (seconds) and viseme of each part. */
struct FSynthetic
{
	int SampleRate = 0;
	std::vector<int16_t> Samples;
	VocalithLipSyncCorpus::FUtterance Labels;

	void Add(const std::vector<int16_t>& Part, EVocalithViseme Viseme)
	{
		LipSyncSignals::Append(Samples, Part);
		Labels.PhoneEnds.push_back({double(Samples.size()) / SampleRate, Viseme});
	}
};

/** Utterance over a low noise whose spectrum falls with frequency, Below decibels under its loudest 10 ms. */
VocalithLipSyncCorpus::FUtterance WithNoise(const VocalithLipSyncCorpus::FUtterance& Utterance, float Below, uint32_t Seed)
{
	const size_t Hop = size_t(Utterance.SampleRate / 100);
	double Loudest = 0.0;
	for (size_t First = 0; First + Hop <= Utterance.Samples.size(); First += Hop)
	{
		double Squares = 0.0;
		for (size_t Index = First; Index < First + Hop; ++Index)
		{
			Squares += double(Utterance.Samples[Index]) * Utterance.Samples[Index];
		}
		Loudest = std::max(Loudest, Squares / double(Hop));
	}
	VocalithLipSyncCorpus::FUtterance Noisy = Utterance;
	std::mt19937 Random(Seed);
	std::normal_distribution<double> Gauss(0.0, 1.0);
	// A one-pole low-pass of white noise keeps about a third of its power.
	const double Scale = std::sqrt(Loudest * std::pow(10.0, -Below / 10.0) * 3.0);
	double Smoothed = 0.0;
	for (int16_t& Sample : Noisy.Samples)
	{
		Smoothed = 0.7 * Smoothed + 0.3 * Gauss(Random);
		Sample = int16_t(std::clamp<long>(std::lround(Sample + Scale * Smoothed), -32768L, 32767L));
	}
	return Noisy;
}

std::vector<FSynthetic> MakeSynthetic()
{
	std::mt19937 Random(7);
	auto Between = [&Random](float Low, float High)
	{
		return std::uniform_real_distribution<float>(Low, High)(Random);
	};
	std::vector<FSynthetic> All;
	for (int SampleRate : {8000, 16000, 22050, 44100, 48000})
	{
		for (const FVowelRegion& Region : VowelRegions)
		{
			for (int Draw = 0; Draw < 2; ++Draw)
			{
				FSynthetic& Vowel = All.emplace_back();
				Vowel.SampleRate = SampleRate;
				const double First = Between(Region.LowestFirst, Region.HighestFirst);
				const double Second = Between(Region.LowestSecond, Region.HighestSecond);
				Vowel.Add(LipSyncSignals::Silence(SampleRate, 0.1), EVocalithViseme::Sil);
				Vowel.Add(LipSyncSignals::Vowel(SampleRate, 0.4, First, Second, Between(0.1f, 0.5f)), Region.Viseme);
				Vowel.Add(LipSyncSignals::Noise(SampleRate, 0.2, Between(0.1f, 0.4f), true, uint32_t(Random())), EVocalithViseme::SS);
				Vowel.Add(LipSyncSignals::Silence(SampleRate, 0.08), EVocalithViseme::Sil);
				Vowel.Add(LipSyncSignals::Noise(SampleRate, 0.015, Between(0.2f, 0.5f), false, uint32_t(Random())), EVocalithViseme::PP);
				Vowel.Add(LipSyncSignals::Vowel(SampleRate, 0.2, First, Second, Between(0.1f, 0.5f)), Region.Viseme);
			}
		}
	}
	return All;
}
} // namespace

int main(int ArgumentCount, char** Arguments)
{
	if (ArgumentCount != 2)
	{
		std::fprintf(stderr, "usage: %s OUTPUT.bin\n", Arguments[0]);
		return 2;
	}
	std::FILE* Output = std::fopen(Arguments[1], "wb");
	if (!Output)
	{
		std::perror(Arguments[1]);
		return 1;
	}
	const int32_t FeatureCount = FVocalithLipSyncAnalyzer::FeatureCount;
	std::fwrite(&FeatureCount, sizeof(FeatureCount), 1, Output);
	long Rows = 0;
	auto Analyzer = std::make_unique<FVocalithLipSyncAnalyzer>();
	// Speed, a factor by which the sentence plays faster (and higher) than it was made.
	auto WriteFrames = [&](const VocalithLipSyncCorpus::FUtterance& Utterance, double Speed)
	{
		Analyzer->Initialize(int32(Utterance.SampleRate * Speed));
		int Frame = 0;
		std::vector<float> Row(size_t(FeatureCount) + 4);
		auto Write = [&](const FVocalithLipSyncFrame&)
		{
			const EVocalithViseme Truth = Utterance.GetVisemeAt((Frame + 0.5) * 0.01 * Speed);
			std::copy(Analyzer->GetLastFeatures(), Analyzer->GetLastFeatures() + FeatureCount, Row.begin());
			Row[size_t(FeatureCount)] = float(static_cast<int>(Truth));
			Row[size_t(FeatureCount) + 1] = VocalithViseme::GetOpenness(Truth);
			Row[size_t(FeatureCount) + 2] = Utterance.bHeldOut ? 1.0f : 0.0f;
			Row[size_t(FeatureCount) + 3] = float(Utterance.VoiceIndex);
			std::fwrite(Row.data(), sizeof(float), Row.size(), Output);
			++Frame;
			++Rows;
		};
		Analyzer->Process(Utterance.Samples.data(), int32(Utterance.Samples.size()), Write);
		Analyzer->Flush(Write);
	};
	std::mt19937 Random(11);
	VocalithLipSyncCorpus::ForEachUtterance([&](const VocalithLipSyncCorpus::FUtterance& Utterance)
		{
			WriteFrames(Utterance, 1.0);
			if (!Utterance.bHeldOut)
			{
				WriteFrames(WithNoise(Utterance, std::uniform_real_distribution<float>(30.0f, 50.0f)(Random), uint32_t(Random())), 1.0);
				// Played 12 % slower or faster, its formants and pitch move as another speaker's would.
				WriteFrames(Utterance, 0.88);
				WriteFrames(Utterance, 1.12);
			}
		});
	for (FSynthetic& Synthetic : MakeSynthetic())
	{
		Synthetic.Labels.SampleRate = Synthetic.SampleRate;
		Synthetic.Labels.Samples = std::move(Synthetic.Samples);
		WriteFrames(Synthetic.Labels, 1.0);
	}
	std::fclose(Output);
	std::printf("%ld frames of %d features in %s\n", Rows, FeatureCount, Arguments[1]);
	return 0;
}
