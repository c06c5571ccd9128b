#include "AudioResampler.h"

#include <soxr.h>

namespace VocalithServer
{
std::vector<float> ResampleAudio(std::span<const float> Samples, int InRate, int OutRate)
{
	if (InRate == OutRate || Samples.empty() || InRate <= 0 || OutRate <= 0)
	{
		return std::vector<float>(Samples.begin(), Samples.end());
	}
	std::vector<float> Out(static_cast<size_t>(static_cast<long double>(Samples.size()) * OutRate / InRate));
	if (Out.empty())
	{
		// Too short to give one sample at the new rate; the library is never handed an empty buffer.
		return Out;
	}
	size_t Written = 0;
	const soxr_io_spec_t Formats = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
	const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_HQ, 0);
	// One call for the whole signal: the library pads both ends and removes its filter's delay.
	const soxr_error_t Error = soxr_oneshot(InRate, OutRate, 1, Samples.data(), Samples.size(), nullptr, Out.data(), Out.size(), &Written, &Formats, &Quality, nullptr);
	Out.resize(Error != nullptr ? 0 : Written);
	return Out;
}
} // namespace VocalithServer
