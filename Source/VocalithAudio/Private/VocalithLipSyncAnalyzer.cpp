// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithLipSyncAnalyzer.h"

#include "VocalithLipSyncModel.h"

namespace
{
constexpr float LipSyncAnalysisBinHz = float(FVocalithLipSyncAnalyzer::AnalysisRate) / FVocalithLipSyncAnalyzer::AnalysisFftSize;
constexpr int32 LipSyncSpectrumBins = FVocalithLipSyncAnalyzer::AnalysisFftSize / 2 + 1;
// Above this the input is filtered before it is brought to the analysis rate, so that nothing folds back.
constexpr float LipSyncLowPassHz = 7000.0f;
// The quietest level that may be speech, and how far above the room's noise speech must rise.
constexpr float LipSyncQuietestSpeechDb = -55.0f;
constexpr float LipSyncSpeechAboveNoiseDb = 6.0f;
constexpr float LipSyncLoudestNoiseDb = -50.0f;
// The mel bands span the voice's range up to the analysis rate's limit.
constexpr float LipSyncMelLowHz = 100.0f;
constexpr float LipSyncMelHighHz = 7600.0f;

static_assert(VocalithLipSyncModel::InputCount == FVocalithLipSyncAnalyzer::FeatureCount, "the network reads the analyzer's features");
static_assert(VocalithLipSyncModel::OutputCount == VocalithVisemeCount + 1, "the network gives each viseme's score and the opening");

float LipSyncMelOf(float Hz)
{
	return 2595.0f * FMath::LogX(10.0f, 1.0f + Hz / 700.0f);
}

/** Where each vowel viseme's first two formants lie (Hz) for an average adult voice. */
struct FLipSyncVowelPrototype
{
	EVocalithViseme Viseme;
	float FirstFormant;
	float SecondFormant;
};

const FLipSyncVowelPrototype LipSyncVowelPrototypes[] = {
	{EVocalithViseme::Aa, 750.0f, 1250.0f},
	{EVocalithViseme::E, 550.0f, 1850.0f},
	{EVocalithViseme::Ih, 370.0f, 2150.0f},
	{EVocalithViseme::Oh, 540.0f, 900.0f},
	{EVocalithViseme::Ou, 330.0f, 800.0f},
};

int32 LipSyncBinOf(float Hz)
{
	return FMath::Clamp(FMath::RoundToInt(Hz / LipSyncAnalysisBinHz), 0, LipSyncSpectrumBins - 1);
}

float LipSyncSaturate(float Value)
{
	return FMath::Clamp(Value, 0.0f, 1.0f);
}

/** The frequency of the largest local peak of Spectrum between two frequencies (the largest bin when none is a peak). */
float LipSyncPeakHz(const float* Spectrum, float FromHz, float ToHz)
{
	const int32 First = FMath::Max(1, LipSyncBinOf(FromHz));
	const int32 Last = FMath::Min(LipSyncSpectrumBins - 2, LipSyncBinOf(ToHz));
	int32 BestPeak = -1;
	int32 BestBin = First;
	for (int32 Bin = First; Bin <= Last; ++Bin)
	{
		if (Spectrum[Bin] > Spectrum[BestBin])
		{
			BestBin = Bin;
		}
		const bool bPeak = Spectrum[Bin] >= Spectrum[Bin - 1] && Spectrum[Bin] >= Spectrum[Bin + 1];
		if (bPeak && (BestPeak < 0 || Spectrum[Bin] > Spectrum[BestPeak]))
		{
			BestPeak = Bin;
		}
	}
	return (BestPeak >= 0 ? BestPeak : BestBin) * LipSyncAnalysisBinHz;
}

float LipSyncBandPower(const float* Spectrum, float FromHz, float ToHz)
{
	float Sum = 0.0f;
	for (int32 Bin = LipSyncBinOf(FromHz); Bin < LipSyncBinOf(ToHz); ++Bin)
	{
		Sum += Spectrum[Bin];
	}
	return Sum;
}
} // namespace

EVocalithViseme FVocalithLipSyncFrame::GetDominantViseme() const
{
	int32 Best = 0;
	for (int32 Index = 1; Index < VocalithVisemeCount; ++Index)
	{
		if (Weights[Index] > Weights[Best])
		{
			Best = Index;
		}
	}
	return static_cast<EVocalithViseme>(Best);
}

bool FVocalithLipSyncAnalyzer::Initialize(int32 InSampleRate, FString* OutError)
{
	if (InSampleRate < MinSampleRate || InSampleRate > MaxSampleRate)
	{
		if (OutError)
		{
			*OutError = FString::Printf(TEXT("a sample rate of %d Hz cannot be analysed (from %d to %d Hz can)"), InSampleRate, MinSampleRate, MaxSampleRate);
		}
		SampleRate = 0;
		return false;
	}
	SampleRate = InSampleRate;
	StepPerInputSample = double(AnalysisRate) / double(InSampleRate);

	// A fourth-order Butterworth low-pass as two biquads (the cookbook's form, Q of each pole pair).
	bLowPass = InSampleRate > AnalysisRate;
	const float SectionQ[2] = {0.5411961f, 1.3065630f};
	const float Omega = 2.0f * UE_PI * LipSyncLowPassHz / float(InSampleRate);
	for (int32 Section = 0; Section < 2; ++Section)
	{
		const float Alpha = FMath::Sin(Omega) / (2.0f * SectionQ[Section]);
		const float CosOmega = FMath::Cos(Omega);
		const float A0 = 1.0f + Alpha;
		LowPassCoefficients[Section][0] = (1.0f - CosOmega) / 2.0f / A0;
		LowPassCoefficients[Section][1] = (1.0f - CosOmega) / A0;
		LowPassCoefficients[Section][2] = (1.0f - CosOmega) / 2.0f / A0;
		LowPassCoefficients[Section][3] = -2.0f * CosOmega / A0;
		LowPassCoefficients[Section][4] = (1.0f - Alpha) / A0;
	}

	for (int32 Index = 0; Index < AnalysisWindow; ++Index)
	{
		WindowShape[Index] = 0.5f - 0.5f * FMath::Cos(2.0f * UE_PI * (Index + 0.5f) / AnalysisWindow);
	}
	for (int32 Index = 0; Index < AnalysisFftSize / 2; ++Index)
	{
		TwiddleCos[Index] = FMath::Cos(2.0f * UE_PI * Index / AnalysisFftSize);
		TwiddleSin[Index] = -FMath::Sin(2.0f * UE_PI * Index / AnalysisFftSize);
	}
	int32 Bits = 0;
	while ((1 << Bits) < AnalysisFftSize)
	{
		++Bits;
	}
	for (int32 Index = 0; Index < AnalysisFftSize; ++Index)
	{
		int32 Reversed = 0;
		for (int32 Bit = 0; Bit < Bits; ++Bit)
		{
			Reversed |= ((Index >> Bit) & 1) << (Bits - 1 - Bit);
		}
		BitReversed[Index] = int16(Reversed);
	}
	// Triangular bands evenly spaced in mel: point 0 and point MelBandCount + 1 are the outer edges.
	const float LowMel = LipSyncMelOf(LipSyncMelLowHz);
	const float MelStep = (LipSyncMelOf(LipSyncMelHighHz) - LowMel) / (MelBandCount + 1);
	for (int32 Bin = 0; Bin < LipSyncSpectrumBins; ++Bin)
	{
		const float Position = FMath::Clamp((LipSyncMelOf(Bin * LipSyncAnalysisBinHz) - LowMel) / MelStep, 0.0f, MelBandCount + 0.999f);
		MelPoint[Bin] = int8(Position);
		MelUpperShare[Bin] = Position - MelPoint[Bin];
	}
	Reset();
	return true;
}

void FVocalithLipSyncAnalyzer::Reset()
{
	NextOutputPosition = 1.0;
	PreviousInput = 0.0f;
	FMemory::Memzero(LowPassState, sizeof(LowPassState));
	FMemory::Memzero(History, sizeof(History));
	HistoryWrite = 0;
	SamplesInHop = 0;
	NoiseFloorDb = -100.0f;
	RecentLevelWrite = 0;
	RecentLevelCount = 0;
	SpeechPeakDb = -20.0f;
	for (float& Level : PreviousLevelDb)
	{
		Level = -120.0f;
	}
	BurstFramesLeft = 0;
	PreviousFirstFormant = 0.0f;
	PreviousSecondFormant = 0.0f;
	FMemory::Memzero(Features, sizeof(Features));
	bRecentFeaturesEmpty = true;
}

void FVocalithLipSyncAnalyzer::Process(const int16* Samples, int32 NumSamples, TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame)
{
	if (!IsInitialized() || !Samples)
	{
		return;
	}
	for (int32 Index = 0; Index < NumSamples; ++Index)
	{
		float Sample = Samples[Index] / 32768.0f;
		if (bLowPass)
		{
			for (int32 Section = 0; Section < 2; ++Section)
			{
				const float* C = LowPassCoefficients[Section];
				float* S = LowPassState[Section];
				const float Out = C[0] * Sample + C[1] * S[0] + C[2] * S[1] - C[3] * S[2] - C[4] * S[3];
				S[1] = S[0];
				S[0] = Sample;
				S[3] = S[2];
				S[2] = Out;
				Sample = Out;
			}
		}
		// Positions count input samples from the previous one (0) to this one (1).
		while (NextOutputPosition <= 1.0)
		{
			const float Fraction = float(NextOutputPosition);
			PushAnalysisSample(PreviousInput + (Sample - PreviousInput) * Fraction, OnFrame);
			NextOutputPosition += 1.0 / StepPerInputSample;
		}
		NextOutputPosition -= 1.0;
		PreviousInput = Sample;
	}
}

void FVocalithLipSyncAnalyzer::Flush(TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame)
{
	if (!IsInitialized())
	{
		return;
	}
	while (SamplesInHop > 0)
	{
		PushAnalysisSample(0.0f, OnFrame);
	}
}

void FVocalithLipSyncAnalyzer::PushAnalysisSample(float Sample, TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame)
{
	History[HistoryWrite] = Sample;
	HistoryWrite = (HistoryWrite + 1) % AnalysisWindow;
	if (++SamplesInHop == AnalysisHop)
	{
		SamplesInHop = 0;
		FVocalithLipSyncFrame Frame;
		AnalyzeFrame(Frame);
		OnFrame(Frame);
	}
}

void FVocalithLipSyncAnalyzer::AnalyzeFrame(FVocalithLipSyncFrame& OutFrame)
{
	// The level of the last 10 ms; the spectrum of the last 25 ms.
	double HopSquares = 0.0;
	for (int32 Index = 0; Index < AnalysisWindow; ++Index)
	{
		const float Sample = History[(HistoryWrite + Index) % AnalysisWindow];
		if (Index >= AnalysisWindow - AnalysisHop)
		{
			HopSquares += double(Sample) * Sample;
		}
		Real[BitReversed[Index]] = Sample * WindowShape[Index];
	}
	for (int32 Index = AnalysisWindow; Index < AnalysisFftSize; ++Index)
	{
		Real[BitReversed[Index]] = 0.0f;
	}
	FMemory::Memzero(Imaginary, sizeof(Imaginary));
	for (int32 Half = 1; Half < AnalysisFftSize; Half *= 2)
	{
		const int32 Stride = AnalysisFftSize / (2 * Half);
		for (int32 Start = 0; Start < AnalysisFftSize; Start += 2 * Half)
		{
			for (int32 Offset = 0; Offset < Half; ++Offset)
			{
				const float Wr = TwiddleCos[Offset * Stride];
				const float Wi = TwiddleSin[Offset * Stride];
				const int32 Top = Start + Offset;
				const int32 Bottom = Top + Half;
				const float Tr = Real[Bottom] * Wr - Imaginary[Bottom] * Wi;
				const float Ti = Real[Bottom] * Wi + Imaginary[Bottom] * Wr;
				Real[Bottom] = Real[Top] - Tr;
				Imaginary[Bottom] = Imaginary[Top] - Ti;
				Real[Top] += Tr;
				Imaginary[Top] += Ti;
			}
		}
	}
	for (int32 Bin = 0; Bin < LipSyncSpectrumBins; ++Bin)
	{
		Power[Bin] = Real[Bin] * Real[Bin] + Imaginary[Bin] * Imaginary[Bin];
	}
	// An envelope over about 220 Hz hides the voice's harmonics and keeps its formants.
	for (int32 Bin = 0; Bin < LipSyncSpectrumBins; ++Bin)
	{
		float Sum = 0.0f;
		int32 Count = 0;
		for (int32 Near = FMath::Max(0, Bin - 3); Near <= FMath::Min(LipSyncSpectrumBins - 1, Bin + 3); ++Near)
		{
			Sum += Power[Near];
			++Count;
		}
		Smoothed[Bin] = Sum / Count;
	}

	const float LevelDb = 10.0f * FMath::LogX(10.0f, float(HopSquares / AnalysisHop) + 1e-12f);
	const float ThresholdDb = FMath::Max(LipSyncQuietestSpeechDb, NoiseFloorDb + LipSyncSpeechAboveNoiseDb);
	const float Speech = LipSyncSaturate((LevelDb - ThresholdDb) / 6.0f + 0.5f);

	// The room's noise is the quietest level of the last seconds, as speech pauses often enough to show
	// it; a sound that starts loud and never pauses is not taken for noise.
	RecentLevelsDb[RecentLevelWrite] = FMath::Max(LevelDb, -100.0f);
	RecentLevelWrite = (RecentLevelWrite + 1) % LevelHistoryFrames;
	RecentLevelCount = FMath::Min(RecentLevelCount + 1, LevelHistoryFrames);
	NoiseFloorDb = LipSyncLoudestNoiseDb;
	for (int32 Index = 0; Index < RecentLevelCount; ++Index)
	{
		NoiseFloorDb = FMath::Min(NoiseFloorDb, RecentLevelsDb[Index]);
	}
	if (Speech >= 1.0f)
	{
		SpeechPeakDb = FMath::Max(LevelDb, SpeechPeakDb - 0.03f);
	}

	DescribeFrame(LevelDb, ThresholdDb, LevelDb - PreviousLevelDb[0]);
	float RuleWeights[VocalithVisemeCount] = {};
	WeighByRules(LevelDb, ThresholdDb, Speech, RuleWeights);
	for (int32 Index = 0; Index < VocalithVisemeCount; ++Index)
	{
		Features[ContextFrames * FrameFeatureCount + Index] = RuleWeights[Index];
	}

	// The network: one hidden layer of rectified units, then a score for each viseme and the opening.
	using namespace VocalithLipSyncModel;
	float Hidden[HiddenCount];
	for (int32 Unit = 0; Unit < HiddenCount; ++Unit)
	{
		float Sum = HiddenBias[Unit];
		const float* Row = HiddenWeights + Unit * InputCount;
		for (int32 Input = 0; Input < InputCount; ++Input)
		{
			Sum += Row[Input] * (Features[Input] - InputMean[Input]) * InputScale[Input];
		}
		Hidden[Unit] = FMath::Max(Sum, 0.0f);
	}
	float Scores[OutputCount];
	float HighestScore = -1e30f;
	for (int32 Output = 0; Output < OutputCount; ++Output)
	{
		float Sum = OutputBias[Output];
		const float* Row = OutputWeights + Output * HiddenCount;
		for (int32 Unit = 0; Unit < HiddenCount; ++Unit)
		{
			Sum += Row[Unit] * Hidden[Unit];
		}
		Scores[Output] = Sum;
		HighestScore = Output < VocalithVisemeCount ? FMath::Max(HighestScore, Sum) : HighestScore;
	}
	float ScoreSum = 0.0f;
	for (int32 Index = 0; Index < VocalithVisemeCount; ++Index)
	{
		Scores[Index] = FMath::Exp(Scores[Index] - HighestScore);
		ScoreSum += Scores[Index];
	}
	// What is too quiet to be speech stays silence whatever the network says.
	for (int32 Index = 0; Index < VocalithVisemeCount; ++Index)
	{
		OutFrame.Weights[Index] = Speech * Scores[Index] / ScoreSum;
	}
	OutFrame.Weights[static_cast<int32>(EVocalithViseme::Sil)] += 1.0f - Speech;
	const float Opening = Scores[VocalithVisemeCount];
	OutFrame.MouthOpen = LipSyncSaturate(Speech * (Opening > 0.0f ? 1.0f / (1.0f + FMath::Exp(-Opening)) : FMath::Exp(Opening) / (1.0f + FMath::Exp(Opening))));
}

void FVocalithLipSyncAnalyzer::DescribeFrame(float LevelDb, float ThresholdDb, float LevelRiseDb)
{
	float Points[MelBandCount + 2] = {};
	for (int32 Bin = 0; Bin < LipSyncSpectrumBins; ++Bin)
	{
		Points[MelPoint[Bin]] += Power[Bin] * (1.0f - MelUpperShare[Bin]);
		Points[MelPoint[Bin] + 1] += Power[Bin] * MelUpperShare[Bin];
	}
	float BandTotal = 1e-20f;
	for (int32 Band = 1; Band <= MelBandCount; ++Band)
	{
		BandTotal += Points[Band];
	}
	// The spectrum's shape, whatever its level: each band's share in tenths of a decibel scale.
	float* Newest = RecentFeatures[0];
	for (int32 Age = ContextFrames - 1; Age > 0; --Age)
	{
		FMemory::Memcpy(RecentFeatures[Age], RecentFeatures[Age - 1], sizeof(RecentFeatures[0]));
	}
	for (int32 Band = 0; Band < MelBandCount; ++Band)
	{
		Newest[Band] = FMath::LogX(10.0f, Points[Band + 1] / BandTotal + 1e-6f);
	}
	int32 Crossings = 0;
	for (int32 Index = AnalysisWindow - AnalysisHop + 1; Index < AnalysisWindow; ++Index)
	{
		const float Before = History[(HistoryWrite + Index - 1) % AnalysisWindow];
		const float After = History[(HistoryWrite + Index) % AnalysisWindow];
		Crossings += (Before < 0.0f) != (After < 0.0f) ? 1 : 0;
	}
	Newest[MelBandCount] = FMath::Clamp(LevelDb - SpeechPeakDb, -100.0f, 20.0f) / 20.0f;
	Newest[MelBandCount + 1] = FMath::Clamp(LevelDb - ThresholdDb, -100.0f, 100.0f) / 20.0f;
	Newest[MelBandCount + 2] = FMath::Clamp(LevelRiseDb, -30.0f, 30.0f) / 10.0f;
	Newest[MelBandCount + 3] = float(Crossings) / AnalysisHop;
	if (bRecentFeaturesEmpty)
	{
		bRecentFeaturesEmpty = false;
		for (int32 Age = 1; Age < ContextFrames; ++Age)
		{
			FMemory::Memcpy(RecentFeatures[Age], Newest, sizeof(RecentFeatures[0]));
		}
	}
	FMemory::Memcpy(Features, RecentFeatures, sizeof(RecentFeatures));
}

void FVocalithLipSyncAnalyzer::WeighByRules(float LevelDb, float ThresholdDb, float Speech, float* OutWeights)
{
	// The input's own band limit bounds the high bands of slow rates.
	const float NyquistHz = FMath::Min(8000.0f, SampleRate / 2.0f);
	const float Low = LipSyncBandPower(Power, 80.0f, 900.0f);
	const float Mid = LipSyncBandPower(Power, 900.0f, 2500.0f);
	const float High = LipSyncBandPower(Power, 2500.0f, FMath::Min(4000.0f, NyquistHz));
	const float Top = NyquistHz > 4000.0f ? LipSyncBandPower(Power, 4000.0f, NyquistHz) : 0.0f;
	const float Total = Low + Mid + High + Top + 1e-20f;
	const float LowShare = Low / Total;
	const float HissShare = (High + Top) / Total;

	const float LoudestBefore = FMath::Max(PreviousLevelDb[0], FMath::Max(PreviousLevelDb[1], PreviousLevelDb[2]));
	// Lips that part after a closure: a broadband jump out of near silence.
	if (LevelDb - LoudestBefore > 15.0f && LoudestBefore < ThresholdDb + 3.0f && LowShare < 0.5f && HissShare > 0.25f)
	{
		BurstFramesLeft = 2;
	}
	PreviousLevelDb[2] = PreviousLevelDb[1];
	PreviousLevelDb[1] = PreviousLevelDb[0];
	PreviousLevelDb[0] = LevelDb;

	auto Add = [OutWeights](EVocalithViseme Viseme, float Weight)
	{
		OutWeights[static_cast<int32>(Viseme)] += Weight;
	};
	Add(EVocalithViseme::Sil, 1.0f - Speech);

	float Rest = Speech;
	if (BurstFramesLeft > 0)
	{
		--BurstFramesLeft;
		Add(EVocalithViseme::PP, Rest * 0.8f);
		Rest *= 0.2f;
	}

	const float Hiss = LipSyncSaturate((HissShare - 0.3f) / 0.3f);
	const float Strong = LipSyncSaturate((LevelDb - (SpeechPeakDb - 25.0f)) / 10.0f);
	const float TopShare = Top / (High + Top + 1e-20f);
	const float Fricative = Rest * Hiss;
	Add(EVocalithViseme::SS, Fricative * Strong * TopShare);
	Add(EVocalithViseme::CH, Fricative * Strong * (1.0f - TopShare));
	Add(EVocalithViseme::FF, Fricative * (1.0f - Strong) * 0.75f);
	Add(EVocalithViseme::TH, Fricative * (1.0f - Strong) * 0.25f);

	// Voiced sound well below the speech's peak is a nasal or a voiced stop; near it, a vowel.
	const float Voiced = Rest - Fricative;
	const float Quiet = LipSyncSaturate((SpeechPeakDb - 12.0f - LevelDb) / 10.0f);
	const float Consonant = Voiced * Quiet;
	const float Nasal = LipSyncSaturate((LowShare - 0.7f) / 0.2f);
	Add(EVocalithViseme::Nn, Consonant * Nasal);
	Add(EVocalithViseme::DD, Consonant * (1.0f - Nasal) * 0.5f);
	Add(EVocalithViseme::Kk, Consonant * (1.0f - Nasal) * 0.3f);
	Add(EVocalithViseme::RR, Consonant * (1.0f - Nasal) * 0.2f);

	const float Vowel = Voiced - Consonant;
	if (Vowel < 0.5f)
	{
		PreviousFirstFormant = 0.0f;
	}
	if (Vowel > 0.0f)
	{
		float FirstFormant = FMath::Max(LipSyncPeakHz(Smoothed, 250.0f, 1000.0f), 1.0f);
		// The voice's spectrum falls with frequency; lifting it by the frequency lets the second formant
		// stand above the first one's skirt.
		for (int32 Bin = 0; Bin < LipSyncSpectrumBins; ++Bin)
		{
			Power[Bin] = Smoothed[Bin] * Bin;
		}
		float SecondFormant = FMath::Max(LipSyncPeakHz(Power, FMath::Max(700.0f, FirstFormant * 1.5f), 2800.0f), 1.0f);
		// Formants move slowly: a vowel that goes on keeps half of the last frame's estimate.
		if (PreviousFirstFormant > 0.0f)
		{
			FirstFormant = FMath::Sqrt(FirstFormant * PreviousFirstFormant);
			SecondFormant = FMath::Sqrt(SecondFormant * PreviousSecondFormant);
		}
		PreviousFirstFormant = FirstFormant;
		PreviousSecondFormant = SecondFormant;
		float Likelihoods[UE_ARRAY_COUNT(LipSyncVowelPrototypes)] = {};
		float LikelihoodSum = 0.0f;
		for (int32 Index = 0; Index < int32(UE_ARRAY_COUNT(LipSyncVowelPrototypes)); ++Index)
		{
			// Distances in log frequency, a fifth of an octave's natural log apart being one unit.
			const float D1 = FMath::Loge(FirstFormant / LipSyncVowelPrototypes[Index].FirstFormant) / 0.2f;
			const float D2 = FMath::Loge(SecondFormant / LipSyncVowelPrototypes[Index].SecondFormant) / 0.2f;
			Likelihoods[Index] = FMath::Exp(-0.5f * (D1 * D1 + D2 * D2)) + 1e-6f;
			LikelihoodSum += Likelihoods[Index];
		}
		for (int32 Index = 0; Index < int32(UE_ARRAY_COUNT(LipSyncVowelPrototypes)); ++Index)
		{
			Add(LipSyncVowelPrototypes[Index].Viseme, Vowel * Likelihoods[Index] / LikelihoodSum);
		}
	}
}

bool FVocalithLipSyncAnalyzer::AnalyzePCM(const TArray<uint8>& PCM, int32 InSampleRate, TArray<FVocalithLipSyncFrame>& OutFrames, FString& OutError)
{
	OutFrames.Reset();
	if (PCM.Num() == 0)
	{
		OutError = TEXT("the audio is empty");
		return false;
	}
	if (PCM.Num() % 2 != 0)
	{
		OutError = FString::Printf(TEXT("the audio has %d bytes, which is no whole number of 16-bit samples"), PCM.Num());
		return false;
	}
	// The analyzer's buffers are too large for a worker's stack.
	TUniquePtr<FVocalithLipSyncAnalyzer> Analyzer = MakeUnique<FVocalithLipSyncAnalyzer>();
	if (!Analyzer->Initialize(InSampleRate, &OutError))
	{
		return false;
	}
	const int32 NumSamples = PCM.Num() / 2;
	OutFrames.Reserve(int32(int64(NumSamples) * 100 / InSampleRate) + 2);
	auto Collect = [&OutFrames](const FVocalithLipSyncFrame& Frame)
	{
		OutFrames.Add(Frame);
	};
	// Samples are little-endian whatever the machine; convert in slices to keep the copy small.
	int16 Slice[1024];
	for (int32 First = 0; First < NumSamples; First += UE_ARRAY_COUNT(Slice))
	{
		const int32 Count = FMath::Min<int32>(UE_ARRAY_COUNT(Slice), NumSamples - First);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const int32 Byte = 2 * (First + Index);
			Slice[Index] = int16(uint16(PCM[Byte]) | (uint16(PCM[Byte + 1]) << 8));
		}
		Analyzer->Process(Slice, Count, Collect);
	}
	Analyzer->Flush(Collect);
	return true;
}
