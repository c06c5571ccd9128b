// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"

/** How loud one poll of the microphone was, for a level meter; both are fractions of full scale (0 to 1). */
struct FVocalithInputLevel
{
	/** Root mean square of the poll's samples; 0 when the poll brought none. */
	float Rms = 0.0f;
	/** Largest magnitude of the poll's samples; 0 when the poll brought none. */
	float Peak = 0.0f;

	/** The magnitude that a fraction of 1 stands for: a full-scale 16-bit sample. */
	static constexpr double FullScale = 32768.0;

	/** The level of NumSamples 16-bit samples. */
	static VOCALITH_API FVocalithInputLevel Measure(const int16* Samples, int32 NumSamples);
};
