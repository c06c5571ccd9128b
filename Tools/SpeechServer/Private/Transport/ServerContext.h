#pragma once

#include "DrainNotice.h"
#include "HealthCheck.h"
#include "PeerCounter.h"
#include "ServerLog.h"
#include "ServerMetrics.h"
#include "SpeechApi.h"
#include "SpeechServerOptions.h"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <optional>
#include <utility>

namespace VocalithServer
{
/** Counts one open thing (a connection, a session) for as long as it lives. */
class FCountedSlot
{
public:
	FCountedSlot() = default;
	explicit FCountedSlot(std::atomic<int>& InCounter)
		: Counter(&InCounter)
	{
		Counter->fetch_add(1);
	}
	FCountedSlot(FCountedSlot&& Other) noexcept
		: Counter(std::exchange(Other.Counter, nullptr)), PeerSlot(std::move(Other.PeerSlot))
	{
	}
	FCountedSlot& operator=(FCountedSlot&& Other) noexcept
	{
		std::swap(Counter, Other.Counter);
		std::swap(PeerSlot, Other.PeerSlot);
		return *this;
	}
	/** A slot while fewer than Limit are taken, else nothing. */
	static std::optional<FCountedSlot> TryTake(std::atomic<int>& InCounter, int Limit)
	{
		FCountedSlot Slot(InCounter);
		if (InCounter.load() > Limit)
		{
			return std::nullopt;
		}
		return Slot;
	}

	/** Holds InPeerSlot as well, so that the thing counted here also counts for its peer for as long as it lives. */
	void HoldAlso(FPeerCounter::FSlot InPeerSlot)
	{
		PeerSlot = std::move(InPeerSlot);
	}

	~FCountedSlot()
	{
		if (Counter != nullptr)
		{
			Counter->fetch_sub(1);
		}
	}

private:
	std::atomic<int>* Counter = nullptr;
	FPeerCounter::FSlot PeerSlot;
};

/** What every connection of one server shares. The server keeps it until every connection object is gone. */
struct FServerContext
{
	const FSpeechServerOptions& Options;
	FSpeechEngines& Engines;
	const FSpeechApi& Api;
	FServerLog& Log;
	boost::asio::any_io_executor Workers;
	/** Threads for recognition requests only, which never wait behind the work of streams. */
	boost::asio::any_io_executor RequestWorkers;
	std::atomic<int> Connections{0};
	/** The connections each peer is served on. */
	FPeerCounter PeerConnections{};
	std::atomic<int> Refusals{0};
	std::atomic<int> Sessions{0};
	std::atomic<int> RealtimeSessions{0};
	/** The WebSocket sessions each peer holds. */
	FPeerCounter PeerSessions{};
	/** HTTP requests whose engine work waits for a thread or an engine; MaxQueued at most. */
	std::atomic<int> QueuedWork{0};
	/** RealtimeSessions of the options, with 0 resolved. */
	int RealtimeCapacity = 0;
	/** Tells connections and sessions that the server is stopping. */
	FDrainNotice Drain{};
	/** Answers the health and readiness checks; set by the server before it listens. */
	FHealthCheck* Health = nullptr;
	/** Counts requests, sessions, refusals and traffic for GET /metrics; set by the server before it listens. */
	FServerMetrics* Metrics = nullptr;
};
} // namespace VocalithServer
