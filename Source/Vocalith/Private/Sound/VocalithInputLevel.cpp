// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithInputLevel.h"

FVocalithInputLevel FVocalithInputLevel::Measure(const int16* Samples, int32 NumSamples)
{
	FVocalithInputLevel Level;
	if (NumSamples <= 0)
	{
		return Level;
	}
	// Exact in 64 bits for far more samples than a poll holds.
	int64 SumOfSquares = 0;
	int32 Largest = 0;
	for (int32 Index = 0; Index < NumSamples; ++Index)
	{
		const int32 Sample = Samples[Index];
		SumOfSquares += int64(Sample) * Sample;
		Largest = FMath::Max(Largest, FMath::Abs(Sample));
	}
	Level.Rms = float(FMath::Sqrt(double(SumOfSquares) / NumSamples) / FullScale);
	Level.Peak = float(Largest / FullScale);
	return Level;
}
