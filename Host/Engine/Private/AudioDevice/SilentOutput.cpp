#include "AudioOutput.h"
#include "RealTimePace.h"

namespace
{
class FSilentOutput final : public IAudioOutput
{
public:
	explicit FSilentOutput(int32 SampleRate)
		: Pace(SampleRate)
	{
	}

	bool Write(const int16*, int32 Frames) override
	{
		Pace.Wait(Frames);
		return true;
	}

private:
	FRealTimePace Pace;
};
} // namespace

std::unique_ptr<IAudioOutput> MakeSilentOutput(int32 SampleRate)
{
	return std::make_unique<FSilentOutput>(SampleRate);
}
