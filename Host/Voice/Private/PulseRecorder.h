#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

/**
 * A recording stream from the sound server (PulseAudio, or PipeWire through its PulseAudio
 * interface), in signed 16-bit little-endian samples. A thread of its own reads the stream
 * and keeps what it read until Take collects it.
 */
class FPulseRecorder
{
public:
	FPulseRecorder() = default;
	~FPulseRecorder();

	FPulseRecorder(const FPulseRecorder&) = delete;
	FPulseRecorder& operator=(const FPulseRecorder&) = delete;

	/** Opens DeviceName (empty: the default source); false with the server's reason when there is no server or device. */
	bool Open(const std::string& DeviceName, int32_t SampleRate, int32_t NumChannels, std::string& OutError);
	/** Stops reading and closes the stream; nothing happens when it is not open. */
	void Close();
	bool IsOpen() const { return Stream != nullptr; }

	size_t GetAvailableBytes() const;
	/** Moves up to MaxBytes (whole sample frames) of what was read into Out; returns the byte count. */
	size_t Take(uint8_t* Out, size_t MaxBytes);

private:
	void ReadLoop();

	pa_simple* Stream = nullptr;
	std::thread Reader;
	std::atomic<bool> bStopping = false;
	size_t FrameBytes = 2;
	size_t ChunkBytes = 0;
	size_t MaxHeldBytes = 0;

	mutable std::mutex Mutex;
	std::vector<uint8_t> Held;
};
