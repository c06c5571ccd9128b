#include "AudioResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VocalithServer
{
namespace
{
// Kernel half-width in zero crossings of the low-pass sinc, and table steps per crossing.
constexpr int ZeroCrossings = 16;
constexpr int TableResolution = 256;

// Blackman-windowed sinc, sampled once for all calls. Entry i is the kernel at i / TableResolution zero crossings.
const std::vector<float>& GetKernelTable()
{
	static const std::vector<float> Table = []
	{
		std::vector<float> Values(ZeroCrossings * TableResolution + 2);
		for (size_t Index = 0; Index < Values.size(); ++Index)
		{
			const double X = static_cast<double>(Index) / TableResolution;
			const double Sinc = X == 0.0 ? 1.0 : std::sin(std::numbers::pi * X) / (std::numbers::pi * X);
			const double Phase = std::numbers::pi * X / ZeroCrossings;
			const double Window = X >= ZeroCrossings ? 0.0 : 0.42 + 0.5 * std::cos(Phase) + 0.08 * std::cos(2.0 * Phase);
			Values[Index] = static_cast<float>(Sinc * Window);
		}
		return Values;
	}();
	return Table;
}

float KernelAt(const std::vector<float>& Table, double Crossings)
{
	const double Position = std::abs(Crossings) * TableResolution;
	const size_t Index = static_cast<size_t>(Position);
	if (Index + 1 >= Table.size())
	{
		return 0.0f;
	}
	const float Fraction = static_cast<float>(Position - Index);
	return Table[Index] + (Table[Index + 1] - Table[Index]) * Fraction;
}
} // namespace

std::vector<float> ResampleAudio(std::span<const float> Samples, int InRate, int OutRate)
{
	if (InRate == OutRate || Samples.empty() || InRate <= 0 || OutRate <= 0)
	{
		return std::vector<float>(Samples.begin(), Samples.end());
	}
	const std::vector<float>& Table = GetKernelTable();
	// Cut-off just under the lower Nyquist frequency, in cycles per input sample.
	const double Cutoff = 0.5 * std::min(1.0, static_cast<double>(OutRate) / InRate) * 0.96;
	const double Scale = 2.0 * Cutoff;
	const double HalfWidth = ZeroCrossings / Scale;
	const size_t OutCount = static_cast<size_t>(static_cast<long double>(Samples.size()) * OutRate / InRate);
	std::vector<float> Out(OutCount);
	const long long InCount = static_cast<long long>(Samples.size());
	for (size_t OutIndex = 0; OutIndex < OutCount; ++OutIndex)
	{
		// Exact integer position, so long signals do not drift.
		const long long Numerator = static_cast<long long>(OutIndex) * InRate;
		const double Center = static_cast<double>(Numerator / OutRate) + static_cast<double>(Numerator % OutRate) / OutRate;
		const long long First = std::max<long long>(0, static_cast<long long>(std::ceil(Center - HalfWidth)));
		const long long Last = std::min<long long>(InCount - 1, static_cast<long long>(std::floor(Center + HalfWidth)));
		double Sum = 0.0;
		for (long long InIndex = First; InIndex <= Last; ++InIndex)
		{
			Sum += Samples[InIndex] * KernelAt(Table, (InIndex - Center) * Scale);
		}
		Out[OutIndex] = static_cast<float>(Sum * Scale);
	}
	return Out;
}
} // namespace VocalithServer
