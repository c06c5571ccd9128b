#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace VocalithServer
{
/**
 * Frames between the server and a worker process over one stream socket: a 4-byte
 * little-endian length, then a type byte and the payload.
 */
enum class EWorkerFrame : uint8_t
{
	/** Worker to server, once at start: the voice table. */
	Hello = 'H',
	/** Server to worker: speaker id, speed and text. */
	Synthesize = 'S',
	/** Server to worker: stop the synthesis under way. */
	Cancel = 'C',
	/** Worker to server: 16-bit samples. */
	Audio = 'A',
	/** Worker to server: the synthesis ended; one byte of ESynthesisResult. */
	End = 'E'
};

struct FWorkerFrameData
{
	EWorkerFrame Type = EWorkerFrame::End;
	std::vector<uint8_t> Payload;
};

enum class EChannelRead
{
	Frame,
	/** The other side closed or broke the channel. */
	Closed,
	TimedOut,
	/** StopFd became readable: the server is shutting down. */
	Stopped
};

/** Writes one whole frame; false when the other side is gone. */
bool WriteWorkerFrame(int Fd, EWorkerFrame Type, std::span<const uint8_t> Payload);

/**
 * Reads one whole frame, giving up at Deadline (none: wait for ever) or when StopFd (-1: none)
 * becomes readable.
 */
EChannelRead ReadWorkerFrame(int Fd, std::optional<std::chrono::steady_clock::time_point> Deadline, int StopFd, FWorkerFrameData& OutFrame);

/** True when a byte waits to be read on Fd. */
bool HasInput(int Fd);

/** Little-endian fields of a payload. */
class FPayloadWriter
{
public:
	FPayloadWriter& Int32(int32_t Value);
	FPayloadWriter& Double(double Value);
	FPayloadWriter& Text(std::string_view Value);
	const std::vector<uint8_t>& GetBytes() const { return Bytes; }

private:
	std::vector<uint8_t> Bytes;
};

/** Reads what FPayloadWriter wrote; a short payload reads as zeros and empty text, and IsValid turns false. */
class FPayloadReader
{
public:
	explicit FPayloadReader(std::span<const uint8_t> InBytes)
		: Bytes(InBytes)
	{
	}
	int32_t Int32();
	double Double();
	std::string Text();
	bool IsValid() const { return bValid; }
	bool IsAtEnd() const { return Offset == Bytes.size(); }

private:
	bool Take(size_t Count, void* Out);

	std::span<const uint8_t> Bytes;
	size_t Offset = 0;
	bool bValid = true;
};
} // namespace VocalithServer
