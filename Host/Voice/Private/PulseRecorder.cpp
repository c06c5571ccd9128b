#include "PulseRecorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t ChunkMilliseconds = 20;
// Audio nobody collects is kept for this long, then the oldest is dropped.
constexpr int32_t HeldSeconds = 10;
} // namespace

FPulseRecorder::~FPulseRecorder()
{
	Close();
}

bool FPulseRecorder::Open(const std::string& DeviceName, int32_t SampleRate, int32_t NumChannels, std::string& OutError)
{
	Close();

	pa_sample_spec Spec;
	Spec.format = PA_SAMPLE_S16LE;
	Spec.rate = uint32_t(SampleRate);
	Spec.channels = uint8_t(NumChannels);

	FrameBytes = 2u * size_t(NumChannels);
	ChunkBytes = FrameBytes * size_t(SampleRate) * ChunkMilliseconds / 1000;
	MaxHeldBytes = FrameBytes * size_t(SampleRate) * HeldSeconds;

	pa_buffer_attr Attributes;
	Attributes.maxlength = uint32_t(-1);
	Attributes.tlength = uint32_t(-1);
	Attributes.prebuf = uint32_t(-1);
	Attributes.minreq = uint32_t(-1);
	Attributes.fragsize = uint32_t(ChunkBytes);

	int Error = 0;
	Stream = pa_simple_new(nullptr, "Vocalith", PA_STREAM_RECORD, DeviceName.empty() ? nullptr : DeviceName.c_str(), "Microphone", &Spec, nullptr, &Attributes, &Error);
	if (Stream == nullptr)
	{
		OutError = pa_strerror(Error);
		return false;
	}
	bStopping = false;
	Reader = std::thread([this]
		{
			ReadLoop();
		});
	return true;
}

void FPulseRecorder::Close()
{
	if (Stream == nullptr)
	{
		return;
	}
	bStopping = true;
	Reader.join();
	pa_simple_free(Stream);
	Stream = nullptr;
	std::lock_guard Lock(Mutex);
	Held.clear();
}

size_t FPulseRecorder::GetAvailableBytes() const
{
	std::lock_guard Lock(Mutex);
	return Held.size();
}

size_t FPulseRecorder::Take(uint8_t* Out, size_t MaxBytes)
{
	std::lock_guard Lock(Mutex);
	const size_t Count = std::min(Held.size(), MaxBytes) / FrameBytes * FrameBytes;
	std::memcpy(Out, Held.data(), Count);
	Held.erase(Held.begin(), Held.begin() + std::ptrdiff_t(Count));
	return Count;
}

void FPulseRecorder::ReadLoop()
{
	std::vector<uint8_t> Chunk(ChunkBytes);
	while (!bStopping)
	{
		int Error = 0;
		if (pa_simple_read(Stream, Chunk.data(), Chunk.size(), &Error) < 0)
		{
			return;
		}
		std::lock_guard Lock(Mutex);
		Held.insert(Held.end(), Chunk.begin(), Chunk.end());
		if (Held.size() > MaxHeldBytes)
		{
			Held.erase(Held.begin(), Held.begin() + std::ptrdiff_t(Held.size() - MaxHeldBytes));
		}
	}
}
