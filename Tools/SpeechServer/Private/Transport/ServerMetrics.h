#pragma once

#include "HttpRoutes.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VocalithServer
{
/** Why new work was turned away for lack of room. A new reason is an entry here and its name in ServerMetrics.cpp. */
enum class ERefusal
{
	/** Every connection slot was taken. */
	Connections,
	/** The client's address held its limit of connections. */
	PeerConnections,
	/** Far over the connection limits: the connection was closed without a word. */
	Unanswered,
	/** Every WebSocket session slot was taken. */
	Sessions,
	/** The client's address held its limit of sessions. */
	PeerSessions,
	/** The real-time recognition streams the cores keep up with were all running. */
	RealtimeSessions,
	/** An HTTP request's work found every place of the queue taken. */
	Queue,
	Count
};

/** What a scrape reads from the rest of the server at the moment it is made. */
struct FServerGauges
{
	int ConnectionsOpen = 0;
	/** HTTP requests whose work waits for a thread or an engine. */
	int RequestsQueued = 0;
	int SessionsOpen = 0;
	int RealtimeSessionsOpen = 0;
	int RealtimeCapacity = 0;
	int DecodersInUse = 0;
	int DecodersIdle = 0;
	/** Synthesis runs in worker processes; without them the worker figures are left out. */
	bool bSynthesisWorkers = false;
	int SynthesisWorkersAlive = 0;
	int SynthesisWorkersRestarted = 0;
	bool bDraining = false;
	bool bReady = false;
};

/**
 * The server's figures for GET /metrics, in the Prometheus text format (version 0.0.4). Counting is
 * lock-free and allocates nothing, so it is safe from any thread on the hot path; a scrape reads the
 * counters as they are and asks the gauge reader for the rest.
 */
class FServerMetrics
{
public:
	using FGaugeReader = std::function<FServerGauges()>;

	explicit FServerMetrics(FGaugeReader InReadGauges);

	/**
	 * One HTTP request answered: its route (null when it matched none), the HTTP status, the code of
	 * the answer's envelope (0 without one) and how long it took from its head to its last byte.
	 * WebSocket handshakes are counted as sessions instead.
	 */
	void CountRequest(const FHttpRoute* Route, unsigned HttpStatus, int Code, std::chrono::steady_clock::duration Took);
	/** A WebSocket session began: recognition (bRecognition) or synthesis. */
	void CountSessionStarted(bool bRecognition);
	/** New work turned away. */
	void CountRefusal(ERefusal Reason);
	/** A real-time recognition session among those turned away. */
	void CountRealtimeRefusal(ERefusal Reason);
	/** Bytes of clients' requests and messages, and of the server's answers and messages. */
	void CountReceived(size_t Bytes) { Received.fetch_add(Bytes, std::memory_order_relaxed); }
	void CountSent(size_t Bytes) { Sent.fetch_add(Bytes, std::memory_order_relaxed); }

	/** Every figure as the text of a scrape. */
	std::string Write() const;

	static constexpr std::string_view ContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
	/** Statuses counted by their number; any other is counted as "other". */
	static constexpr std::array<unsigned, 14> CountedStatuses = {200, 400, 404, 405, 408, 413, 415, 422, 429, 431, 500, 502, 503, 504};
	static constexpr size_t StatusSlots = CountedStatuses.size() + 1;
	static constexpr size_t OutcomeSlots = 4;
	/** Upper bounds of the latency buckets, in seconds; the last bucket is +Inf. */
	static constexpr std::array<double, 13> LatencyBounds = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
	/** Every route of the table, and requests that matched none. */
	static constexpr size_t RouteSlots = HttpRoutes.size() + 1;
	static constexpr size_t RefusalSlots = static_cast<size_t>(ERefusal::Count);

	struct FRouteFigures
	{
		std::array<std::array<std::atomic<uint64_t>, OutcomeSlots>, StatusSlots> Answers{};
		/** Requests by the first bound their latency is within; the last slot is beyond every bound. */
		std::array<std::atomic<uint64_t>, LatencyBounds.size() + 1> Latencies{};
		std::atomic<uint64_t> LatencyMicroseconds{0};
	};

	void WriteRequests(std::string& Out) const;
	void WriteLatencies(std::string& Out) const;
	void WriteSessions(std::string& Out, const FServerGauges& Gauges) const;

	FGaugeReader ReadGauges;
	std::array<FRouteFigures, RouteSlots> Routes{};
	std::array<std::atomic<uint64_t>, 2> SessionsStarted{};
	std::array<std::atomic<uint64_t>, RefusalSlots> Refusals{};
	std::array<std::atomic<uint64_t>, RefusalSlots> RealtimeRefusals{};
	std::atomic<uint64_t> Received{0};
	std::atomic<uint64_t> Sent{0};
};
} // namespace VocalithServer
