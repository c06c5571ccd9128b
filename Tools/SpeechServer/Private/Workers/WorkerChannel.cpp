#include "WorkerChannel.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace VocalithServer
{
namespace
{
// Far above any frame of audio or text; a larger length means a broken channel.
constexpr uint32_t MaxFrameBytes = 64 * 1024 * 1024;

bool WriteAll(int Fd, std::span<iovec> Parts)
{
	while (!Parts.empty())
	{
		msghdr Message{};
		Message.msg_iov = Parts.data();
		Message.msg_iovlen = Parts.size();
		// MSG_NOSIGNAL: a worker that died must not take the server down with SIGPIPE.
		const ssize_t Written = sendmsg(Fd, &Message, MSG_NOSIGNAL);
		if (Written < 0 && errno == EINTR)
		{
			continue;
		}
		if (Written <= 0)
		{
			return false;
		}
		size_t Left = static_cast<size_t>(Written);
		while (!Parts.empty() && Left >= Parts.front().iov_len)
		{
			Left -= Parts.front().iov_len;
			Parts = Parts.subspan(1);
		}
		if (!Parts.empty())
		{
			Parts.front().iov_base = static_cast<uint8_t*>(Parts.front().iov_base) + Left;
			Parts.front().iov_len -= Left;
		}
	}
	return true;
}

EChannelRead ReadAll(int Fd, uint8_t* Data, size_t Size, std::optional<std::chrono::steady_clock::time_point> Deadline, int StopFd)
{
	while (Size > 0)
	{
		int TimeoutMillis = -1;
		if (Deadline)
		{
			const auto Left = std::chrono::ceil<std::chrono::milliseconds>(*Deadline - std::chrono::steady_clock::now()).count();
			if (Left <= 0)
			{
				return EChannelRead::TimedOut;
			}
			TimeoutMillis = static_cast<int>(std::min<long long>(Left, 60 * 60 * 1000));
		}
		pollfd Watched[2] = {{Fd, POLLIN, 0}, {StopFd, POLLIN, 0}};
		const int Ready = poll(Watched, StopFd >= 0 ? 2 : 1, TimeoutMillis);
		if (Ready < 0 && errno == EINTR)
		{
			continue;
		}
		if (Ready < 0)
		{
			return EChannelRead::Closed;
		}
		if (StopFd >= 0 && Watched[1].revents != 0)
		{
			return EChannelRead::Stopped;
		}
		if (Ready == 0)
		{
			continue;
		}
		const ssize_t Received = recv(Fd, Data, Size, 0);
		if (Received < 0 && (errno == EINTR || errno == EAGAIN))
		{
			continue;
		}
		if (Received <= 0)
		{
			return EChannelRead::Closed;
		}
		Data += Received;
		Size -= static_cast<size_t>(Received);
	}
	return EChannelRead::Frame;
}
} // namespace

bool WriteWorkerFrame(int Fd, EWorkerFrame Type, std::span<const uint8_t> Payload)
{
	const uint32_t Length = static_cast<uint32_t>(Payload.size() + 1);
	const uint8_t Head[5] = {static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8), static_cast<uint8_t>(Length >> 16), static_cast<uint8_t>(Length >> 24), static_cast<uint8_t>(Type)};
	// One send for head and payload: the reader wakes once for a whole frame.
	iovec Parts[2] = {{const_cast<uint8_t*>(Head), sizeof(Head)}, {const_cast<uint8_t*>(Payload.data()), Payload.size()}};
	return WriteAll(Fd, Parts);
}

EChannelRead ReadWorkerFrame(int Fd, std::optional<std::chrono::steady_clock::time_point> Deadline, int StopFd, FWorkerFrameData& OutFrame)
{
	uint8_t Head[5];
	if (const EChannelRead Result = ReadAll(Fd, Head, sizeof(Head), Deadline, StopFd); Result != EChannelRead::Frame)
	{
		return Result;
	}
	const uint32_t Length = Head[0] | (Head[1] << 8) | (Head[2] << 16) | (static_cast<uint32_t>(Head[3]) << 24);
	if (Length == 0 || Length > MaxFrameBytes)
	{
		return EChannelRead::Closed;
	}
	OutFrame.Type = static_cast<EWorkerFrame>(Head[4]);
	OutFrame.Payload.resize(Length - 1);
	return ReadAll(Fd, OutFrame.Payload.data(), OutFrame.Payload.size(), Deadline, StopFd);
}

bool HasInput(int Fd)
{
	pollfd Watched = {Fd, POLLIN, 0};
	return poll(&Watched, 1, 0) > 0;
}

FPayloadWriter& FPayloadWriter::Int32(int32_t Value)
{
	const uint32_t Bits = static_cast<uint32_t>(Value);
	for (int Shift = 0; Shift < 32; Shift += 8)
	{
		Bytes.push_back(static_cast<uint8_t>(Bits >> Shift));
	}
	return *this;
}

FPayloadWriter& FPayloadWriter::Double(double Value)
{
	uint8_t Raw[sizeof(double)];
	std::memcpy(Raw, &Value, sizeof(Raw));
	Bytes.insert(Bytes.end(), Raw, Raw + sizeof(Raw));
	return *this;
}

FPayloadWriter& FPayloadWriter::Text(std::string_view Value)
{
	Int32(static_cast<int32_t>(Value.size()));
	Bytes.insert(Bytes.end(), Value.begin(), Value.end());
	return *this;
}

bool FPayloadReader::Take(size_t Count, void* Out)
{
	if (!bValid || Bytes.size() - Offset < Count)
	{
		bValid = false;
		return false;
	}
	std::memcpy(Out, Bytes.data() + Offset, Count);
	Offset += Count;
	return true;
}

int32_t FPayloadReader::Int32()
{
	uint8_t Raw[4] = {};
	Take(sizeof(Raw), Raw);
	return static_cast<int32_t>(Raw[0] | (Raw[1] << 8) | (Raw[2] << 16) | (static_cast<uint32_t>(Raw[3]) << 24));
}

double FPayloadReader::Double()
{
	double Value = 0.0;
	Take(sizeof(Value), &Value);
	return Value;
}

std::string FPayloadReader::Text()
{
	const int32_t Size = Int32();
	std::string Value(Size > 0 ? static_cast<size_t>(Size) : 0, '\0');
	if (Size < 0 || !Take(Value.size(), Value.data()))
	{
		bValid = false;
		return {};
	}
	return Value;
}
} // namespace VocalithServer
