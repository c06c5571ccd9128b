#pragma once

#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "WebSocketClient.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace VocalithServer
{
/** When a real-time session's moments came, in seconds. */
struct FSessionTimes
{
	/** From connecting to "server_ready". */
	double Ready = 0.0;
	/** From connecting to sending the last frame. */
	double LastFrame = 0.0;
	/** From the last frame to the final text. */
	double FinalAfterEnd = 0.0;
};

/**
 * One real-time session: its 1360-sample frames at their own pace (85 ms each) once the server is
 * ready, then "end"; its times, or nothing when it got no final text.
 */
inline std::optional<FSessionTimes> RunRealtimeSession(uint16_t Port, const std::vector<std::vector<uint8_t>>& Frames)
{
	using FClock = std::chrono::steady_clock;
	const auto Seconds = [](FClock::duration Duration)
	{
		return std::chrono::duration<double>(Duration).count();
	};
	const FClock::time_point Connecting = FClock::now();
	VocalithWire::FWebSocketClient Client;
	std::string Error;
	if (!Client.Connect(Port, "/paddlespeech/asr/streaming", Error) || !Client.SendText(VocalithWire::MakeRecognitionStreamStart("bench.wav")))
	{
		return std::nullopt;
	}
	const std::optional<VocalithWire::FWebSocketMessage> Ready = Client.Receive(std::chrono::seconds(30));
	const std::optional<VocalithWire::FRecognitionStreamMessage> ReadyMessage = Ready ? VocalithWire::ReadRecognitionStreamMessage(Ready->Data, Error) : std::nullopt;
	if (!ReadyMessage || ReadyMessage->Signal != "server_ready")
	{
		return std::nullopt;
	}
	// The partial results wait in the socket's buffers until the end is sent, which never holds the
	// server back: they are a few kilobytes. They must not be read on a thread of their own, as the
	// client serves one thread at a time.
	const FClock::time_point Started = FClock::now();
	for (size_t Index = 0; Index < Frames.size(); ++Index)
	{
		std::this_thread::sleep_until(Started + std::chrono::microseconds(85000) * Index);
		Client.SendBinary(Frames[Index]);
	}
	const FClock::time_point LastFrame = FClock::now();
	Client.SendText(VocalithWire::MakeRecognitionStreamEnd("bench.wav"));
	std::string Problem;
	while (const std::optional<VocalithWire::FWebSocketMessage> Message = Client.Receive(std::chrono::seconds(60)))
	{
		const std::optional<VocalithWire::FRecognitionStreamMessage> Read = VocalithWire::ReadRecognitionStreamMessage(Message->Data, Problem);
		if (Read && Read->Signal == "finished")
		{
			const FSessionTimes Times{Seconds(Started - Connecting), Seconds(LastFrame - Connecting), Seconds(FClock::now() - LastFrame)};
			Client.Close();
			return Times;
		}
	}
	return std::nullopt;
}

/** Sessions real-time sessions started at once against Port. */
inline std::vector<std::optional<FSessionTimes>> RunSessionsAtOnce(uint16_t Port, int Sessions, const std::vector<std::vector<uint8_t>>& Frames)
{
	std::vector<std::future<std::optional<FSessionTimes>>> Runs;
	for (int Session = 0; Session < Sessions; ++Session)
	{
		Runs.push_back(std::async(std::launch::async, [Port, &Frames]
			{
				return RunRealtimeSession(Port, Frames);
			}));
	}
	std::vector<std::optional<FSessionTimes>> Times;
	for (auto& Run : Runs)
	{
		Times.push_back(Run.get());
	}
	return Times;
}

/** Samples in 1360-sample frames (85 ms at 16 kHz) of 16-bit little-endian bytes, the last padded with silence, as the plug-in sends them. */
inline std::vector<std::vector<uint8_t>> MakeSessionFrames(const std::vector<int16_t>& Samples)
{
	std::vector<std::vector<uint8_t>> Frames;
	for (size_t Start = 0; Start < Samples.size(); Start += 1360)
	{
		std::vector<int16_t> Frame(Samples.begin() + Start, Samples.begin() + std::min(Samples.size(), Start + 1360));
		Frame.resize(1360, 0);
		Frames.emplace_back(reinterpret_cast<const uint8_t*>(Frame.data()), reinterpret_cast<const uint8_t*>(Frame.data() + Frame.size()));
	}
	return Frames;
}
} // namespace VocalithServer
