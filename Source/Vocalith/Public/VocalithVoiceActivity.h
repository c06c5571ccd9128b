// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"

/** What the voice activity detector counts as speech, and how long it waits before it calls speech over. */
struct FVocalithVoiceActivitySettings
{
	/** Root mean square of a 10 ms frame, as a fraction of full scale, at and above which the frame is speech. */
	float Threshold = 0.02f;
	/** Seconds of speech frames an utterance needs before the player counts as speaking; shorter noises are ignored. */
	float MinSpeechSeconds = 0.15f;
	/** Seconds of silence after which an utterance is over; shorter pauses do not end it. */
	float TrailingSilenceSeconds = 0.8f;
};

/**
 * An energy detector with hangover over 16-bit mono audio fed one poll at a time. The audio is
 * judged in 10 ms frames that run on across polls. A poll that brings less audio than the time it
 * spans (a device that delivers nothing while the room is quiet) counts the missing time as silence.
 */
class VOCALITH_API FVocalithVoiceActivityDetector
{
public:
	FVocalithVoiceActivityDetector(const FVocalithVoiceActivitySettings& InSettings, int32 InSampleRate);

	/**
	 * Judges one poll: NumSamples samples gathered over PollSeconds. OnChange is called with true
	 * when the player starts speaking and with false when the speech is over, in the order they
	 * happened within the poll.
	 */
	void Feed(const int16* Samples, int32 NumSamples, double PollSeconds, TFunctionRef<void(bool bSpeaking)> OnChange);

	bool IsSpeaking() const { return bSpeaking; }

private:
	/** Counts Samples' worth of speech or silence. */
	void AddFrame(bool bVoiced, int64 Samples, TFunctionRef<void(bool bSpeaking)> OnChange);

	int32 SampleRate;
	int32 FrameSamples;
	/** A frame's sum of squares at and above which it is speech. */
	double ThresholdSquares;
	/** The settings' durations, in samples. */
	int64 MinSpeechSamples;
	int64 TrailingSilenceSamples;

	/** The frame being filled. */
	int64 FrameSquares = 0;
	int32 FrameFill = 0;

	/** Speech of the current utterance, and the silence since its last speech frame, in samples. */
	int64 SpeechSamples = 0;
	int64 SilenceSamples = 0;
	bool bSpeaking = false;
};
