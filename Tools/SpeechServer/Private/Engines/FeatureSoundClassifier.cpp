#include "FeatureSoundClassifier.h"

#include "AudioResampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace VocalithServer
{
namespace
{
constexpr int AnalysisRate = 16000;
constexpr size_t FrameSize = 512;
constexpr size_t HopSize = 256;
constexpr double FloorDb = -100.0;
// Frames quieter than this carry no usable spectrum.
constexpr double ActiveDb = -60.0;
// Spectral band that speech, tones and noise all reach: 100 Hz to 7 kHz.
constexpr size_t LowBin = 100 * FrameSize / AnalysisRate;
constexpr size_t HighBin = 7000 * FrameSize / AnalysisRate;
constexpr double Evidence = 0.005;

void TransformInPlace(std::vector<std::complex<double>>& Values)
{
	const size_t Count = Values.size();
	for (size_t Index = 1, Reversed = 0; Index < Count; ++Index)
	{
		size_t Bit = Count >> 1;
		for (; Reversed & Bit; Bit >>= 1)
		{
			Reversed ^= Bit;
		}
		Reversed ^= Bit;
		if (Index < Reversed)
		{
			std::swap(Values[Index], Values[Reversed]);
		}
	}
	for (size_t Length = 2; Length <= Count; Length <<= 1)
	{
		const std::complex<double> Step = std::polar(1.0, -2.0 * std::numbers::pi / Length);
		for (size_t Start = 0; Start < Count; Start += Length)
		{
			std::complex<double> Twiddle(1.0, 0.0);
			for (size_t Offset = 0; Offset < Length / 2; ++Offset)
			{
				const std::complex<double> Even = Values[Start + Offset];
				const std::complex<double> Odd = Values[Start + Offset + Length / 2] * Twiddle;
				Values[Start + Offset] = Even + Odd;
				Values[Start + Offset + Length / 2] = Even - Odd;
				Twiddle *= Step;
			}
		}
	}
}

double Sigmoid(double Value)
{
	return 1.0 / (1.0 + std::exp(-Value));
}

struct FSignalFeatures
{
	/** Loudness of the loud end of the signal (95th percentile of frame levels), dBFS. */
	double LoudDb = FloorDb;
	/** Spread of the frame levels in dB: syllables make speech move, tones and noise stay put. */
	double LevelSpreadDb = 0.0;
	/** Geometric over arithmetic mean of the power spectrum: near 0.56 for white noise, near 0 for a tone. */
	double Flatness = 0.0;
	/** Share of the band's power within two bins of the strongest one. */
	double PeakShare = 0.0;
};

FSignalFeatures MeasureFeatures(const std::vector<float>& Samples)
{
	FSignalFeatures Features;
	if (Samples.size() < FrameSize)
	{
		return Features;
	}
	std::vector<double> Window(FrameSize);
	for (size_t Index = 0; Index < FrameSize; ++Index)
	{
		Window[Index] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * Index / (FrameSize - 1));
	}
	std::vector<double> LevelsDb;
	double FlatnessSum = 0.0;
	double PeakShareSum = 0.0;
	size_t ActiveFrames = 0;
	std::vector<std::complex<double>> Spectrum(FrameSize);
	for (size_t Start = 0; Start + FrameSize <= Samples.size(); Start += HopSize)
	{
		double Energy = 0.0;
		for (size_t Index = 0; Index < FrameSize; ++Index)
		{
			Energy += static_cast<double>(Samples[Start + Index]) * Samples[Start + Index];
		}
		const double LevelDb = std::max(FloorDb, 10.0 * std::log10(Energy / FrameSize + 1e-20));
		LevelsDb.push_back(LevelDb);
		if (LevelDb < ActiveDb)
		{
			continue;
		}
		for (size_t Index = 0; Index < FrameSize; ++Index)
		{
			Spectrum[Index] = Samples[Start + Index] * Window[Index];
		}
		TransformInPlace(Spectrum);
		double PowerSum = 0.0;
		double LogSum = 0.0;
		size_t PeakBin = LowBin;
		for (size_t Bin = LowBin; Bin <= HighBin; ++Bin)
		{
			const double Power = std::norm(Spectrum[Bin]) + 1e-20;
			PowerSum += Power;
			LogSum += std::log(Power);
			if (Power > std::norm(Spectrum[PeakBin]))
			{
				PeakBin = Bin;
			}
		}
		const double Bins = static_cast<double>(HighBin - LowBin + 1);
		FlatnessSum += std::exp(LogSum / Bins) / (PowerSum / Bins);
		double PeakPower = 0.0;
		for (size_t Bin = std::max(LowBin, PeakBin - 2); Bin <= std::min(HighBin, PeakBin + 2); ++Bin)
		{
			PeakPower += std::norm(Spectrum[Bin]);
		}
		PeakShareSum += PeakPower / PowerSum;
		++ActiveFrames;
	}
	std::vector<double> Sorted = LevelsDb;
	std::sort(Sorted.begin(), Sorted.end());
	Features.LoudDb = Sorted[static_cast<size_t>(0.95 * (Sorted.size() - 1))];
	double Mean = 0.0;
	for (const double Level : LevelsDb)
	{
		Mean += Level;
	}
	Mean /= LevelsDb.size();
	double Variance = 0.0;
	for (const double Level : LevelsDb)
	{
		Variance += (Level - Mean) * (Level - Mean);
	}
	Features.LevelSpreadDb = std::sqrt(Variance / LevelsDb.size());
	if (ActiveFrames > 0)
	{
		Features.Flatness = FlatnessSum / ActiveFrames;
		Features.PeakShare = PeakShareSum / ActiveFrames;
	}
	return Features;
}

class FFeatureSoundClassifier final : public ISoundClassifier
{
public:
	const std::vector<std::string>& GetClassNames() const override { return ClassNames; }

	std::vector<FSoundClassScore> Classify(const FMonoAudio& Audio) const override
	{
		const FSignalFeatures Features = MeasureFeatures(ResampleAudio(Audio.Samples, Audio.SampleRate, AnalysisRate));
		const double Quiet = Sigmoid((-55.0 - Features.LoudDb) / 2.0);
		const double Steady = Sigmoid((4.0 - Features.LevelSpreadDb) / 0.7);
		const double Tonal = Sigmoid((Features.PeakShare - 0.75) / 0.04);
		const double Flat = Sigmoid((Features.Flatness - 0.35) / 0.04);
		const double Sounding = 1.0 - Quiet;
		const double Scores[] = {
			Sounding * (1.0 - Steady) * (1.0 - Flat) * (1.0 - Tonal),
			Quiet,
			Sounding * Tonal * Steady,
			Sounding * Flat * Steady * (1.0 - Tonal),
		};
		double Total = 0.0;
		for (const double Score : Scores)
		{
			Total += Score + Evidence;
		}
		std::vector<FSoundClassScore> Result;
		for (size_t Index = 0; Index < ClassNames.size(); ++Index)
		{
			Result.push_back({ClassNames[Index], (Scores[Index] + Evidence) / Total});
		}
		std::stable_sort(Result.begin(), Result.end(), [](const FSoundClassScore& Left, const FSoundClassScore& Right)
			{
				return Left.Probability > Right.Probability;
			});
		return Result;
	}

private:
	std::vector<std::string> ClassNames = {"Speech", "Silence", "Sine wave", "White noise"};
};
} // namespace

std::unique_ptr<ISoundClassifier> MakeFeatureSoundClassifier()
{
	return std::make_unique<FFeatureSoundClassifier>();
}
} // namespace VocalithServer
