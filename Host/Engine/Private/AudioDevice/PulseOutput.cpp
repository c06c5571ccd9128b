#include "AudioOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace
{
// Blocks the sound server holds ahead of the speakers: enough to ride out a late block, few enough to start soon.
constexpr uint32 BlocksAhead = 4;

class FPulseOutput final : public IAudioOutput
{
public:
	FPulseOutput(pa_simple* InStream, int32 InNumChannels)
		: Stream(InStream), NumChannels(InNumChannels)
	{
	}

	~FPulseOutput() override
	{
		int Error = 0;
		pa_simple_drain(Stream, &Error);
		pa_simple_free(Stream);
	}

	bool Write(const int16* Samples, int32 Frames) override
	{
		int Error = 0;
		return pa_simple_write(Stream, Samples, size_t(Frames) * size_t(NumChannels) * sizeof(int16), &Error) == 0;
	}

private:
	pa_simple* Stream;
	int32 NumChannels;
};

} // namespace

std::unique_ptr<IAudioOutput> MakePulseOutput(int32 SampleRate, int32 NumChannels, int32 BlockFrames, std::string& OutError)
{
	pa_sample_spec Spec;
	Spec.format = PA_SAMPLE_S16LE;
	Spec.rate = uint32(SampleRate);
	Spec.channels = uint8(NumChannels);

	const uint32 BlockBytes = uint32(BlockFrames * NumChannels) * sizeof(int16);
	pa_buffer_attr Attributes;
	Attributes.maxlength = uint32(-1);
	Attributes.tlength = BlockBytes * BlocksAhead;
	Attributes.prebuf = BlockBytes;
	Attributes.minreq = BlockBytes;
	Attributes.fragsize = uint32(-1);

	int Error = 0;
	pa_simple* Stream = pa_simple_new(nullptr, "Vocalith", PA_STREAM_PLAYBACK, nullptr, "Game audio", &Spec, nullptr, &Attributes, &Error);
	if (!Stream)
	{
		OutError = pa_strerror(Error);
		return nullptr;
	}
	return std::make_unique<FPulseOutput>(Stream, NumChannels);
}
