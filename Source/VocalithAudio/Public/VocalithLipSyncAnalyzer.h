// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "VocalithViseme.h"

/** What the mouth does during one 10 ms of audio. */
struct FVocalithLipSyncFrame
{
	/** One weight per viseme, indexed by EVocalithViseme; each 0..1, together 1. */
	float Weights[VocalithVisemeCount] = {1.0f};
	/** How far the jaw opens, 0..1. */
	float MouthOpen = 0.0f;

	float GetWeight(EVocalithViseme Viseme) const
	{
		return Weights[static_cast<int32>(Viseme)];
	}

	/** The viseme of the largest weight. */
	VOCALITHAUDIO_API EVocalithViseme GetDominantViseme() const;
};

/**
 * Turns 16-bit mono PCM into one lip-sync frame per 10 ms, from the audio alone: a small network
 * trained on synthesized speech reads the shape of the spectrum (mel bands) and the level of this
 * frame and the four before it, beside rules on the level, band balance and formants. Frame N
 * describes the samples from N * 10 ms to (N + 1) * 10 ms and waits for no later audio. Works on any
 * thread (one analyzer per thread); after Initialize it allocates nothing, and its cost per frame
 * does not depend on how the samples arrive.
 */
class VOCALITHAUDIO_API FVocalithLipSyncAnalyzer
{
public:
	/** The sample rates the analyzer reads. */
	static constexpr int32 MinSampleRate = 4000;
	static constexpr int32 MaxSampleRate = 192000;
	/** The audio one frame covers. */
	static constexpr float FrameSeconds = 0.01f;

	/** Sets the rate of the samples to come and forgets earlier audio; false, with the reason in OutError, for a rate outside MinSampleRate..MaxSampleRate. */
	bool Initialize(int32 InSampleRate, FString* OutError = nullptr);

	/** Forgets the audio heard so far, keeping the rate. */
	void Reset();

	bool IsInitialized() const
	{
		return SampleRate > 0;
	}

	int32 GetSampleRate() const
	{
		return SampleRate;
	}

	/** Reads NumSamples samples, calling OnFrame once for each 10 ms they complete. Does nothing before Initialize. */
	void Process(const int16* Samples, int32 NumSamples, TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame);

	/** Completes a frame begun by the last samples as if silence followed; nothing when no frame is begun. */
	void Flush(TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame);

	/**
	 * The frames of a whole sound: PCM as 16-bit little-endian mono samples at InSampleRate. False, with
	 * the reason in OutError and no frames, for empty PCM, an odd number of bytes or a rate it cannot read.
	 */
	static bool AnalyzePCM(const TArray<uint8>& PCM, int32 InSampleRate, TArray<FVocalithLipSyncFrame>& OutFrames, FString& OutError);

	/** The rate the analysis runs at, whatever the rate of the input. */
	static constexpr int32 AnalysisRate = 16000;
	static constexpr int32 AnalysisHop = 160;
	static constexpr int32 AnalysisWindow = 400;
	static constexpr int32 AnalysisFftSize = 512;

	/** The mel bands of one frame's spectrum, and the numbers that describe one frame to the network. */
	static constexpr int32 MelBandCount = 24;
	static constexpr int32 FrameFeatureCount = MelBandCount + 4;
	/** How many frames the network reads: this one and those before it. */
	static constexpr int32 ContextFrames = 5;
	/** Those frames' descriptions, newest first, then the rules' viseme weights. */
	static constexpr int32 FeatureCount = ContextFrames * FrameFeatureCount + VocalithVisemeCount;

	/** What the network read for the last frame given to OnFrame (for training it offline). */
	const float* GetLastFeatures() const
	{
		return Features;
	}

private:
	void PushAnalysisSample(float Sample, TFunctionRef<void(const FVocalithLipSyncFrame&)> OnFrame);
	void AnalyzeFrame(FVocalithLipSyncFrame& OutFrame);
	/** The rules' weights of the visemes (summing to Speech) from the spectrum in Power and Smoothed. */
	void WeighByRules(float LevelDb, float ThresholdDb, float Speech, float* OutWeights);
	/** Fills the frames' part of Features from the spectrum in Power, the hop's samples and its level. */
	void DescribeFrame(float LevelDb, float ThresholdDb, float LevelRiseDb);

	int32 SampleRate = 0;

	// The input reaches the analysis rate through a low-pass (when it is faster) and linear interpolation.
	double StepPerInputSample = 1.0;
	double NextOutputPosition = 0.0;
	float PreviousInput = 0.0f;
	bool bLowPass = false;
	/** Two biquad sections (b0, b1, b2, a1, a2 each) and their state (x1, x2, y1, y2). */
	float LowPassCoefficients[2][5] = {};
	float LowPassState[2][4] = {};

	// The last AnalysisWindow samples at the analysis rate, as a ring.
	float History[AnalysisWindow] = {};
	int32 HistoryWrite = 0;
	int32 SamplesInHop = 0;

	// Work space of one frame's spectrum.
	float Real[AnalysisFftSize] = {};
	float Imaginary[AnalysisFftSize] = {};
	float Power[AnalysisFftSize / 2 + 1] = {};
	float Smoothed[AnalysisFftSize / 2 + 1] = {};
	float WindowShape[AnalysisWindow] = {};
	float TwiddleCos[AnalysisFftSize / 2] = {};
	float TwiddleSin[AnalysisFftSize / 2] = {};
	int16 BitReversed[AnalysisFftSize] = {};
	/** Each bin adds to the mel point below it (MelPoint) and, by MelUpperShare of it, to the next. */
	int8 MelPoint[AnalysisFftSize / 2 + 1] = {};
	float MelUpperShare[AnalysisFftSize / 2 + 1] = {};

	// The network's input, and the part of it that describes the last frames (newest first).
	float Features[FeatureCount] = {};
	float RecentFeatures[ContextFrames][FrameFeatureCount] = {};
	bool bRecentFeaturesEmpty = true;

	// What earlier frames leave to the next.
	static constexpr int32 LevelHistoryFrames = 300;
	float RecentLevelsDb[LevelHistoryFrames] = {};
	int32 RecentLevelWrite = 0;
	int32 RecentLevelCount = 0;
	float NoiseFloorDb = -100.0f;
	float SpeechPeakDb = -20.0f;
	float PreviousLevelDb[3] = {-120.0f, -120.0f, -120.0f};
	int32 BurstFramesLeft = 0;
	/** The last vowel frame's formants, 0 when the last frame was no vowel. */
	float PreviousFirstFormant = 0.0f;
	float PreviousSecondFormant = 0.0f;
};
