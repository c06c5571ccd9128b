/*
 * Counts what the server does in arrays of atomic counters and renders them, with gauges read at
 * that moment, as the text of a scrape. The Count methods turn a route, status, outcome, latency
 * or refusal reason into an array index and add to that slot without a lock. Write asks the gauge
 * reader once, then appends family after family to one string, and its helpers walk the same
 * arrays and turn each index back into a label. The name tables here must therefore keep the order
 * of the enums and arrays they are indexed by.
 */
#include "ServerMetrics.h"

#include <algorithm>
#include <cstdio>

namespace VocalithServer
{
namespace
{
// The values index both OutcomeNames and the inner array of Answers, so a new outcome needs a name
// at the same position and a larger OutcomeSlots.
enum class EOutcome : size_t
{
	Ok,
	ClientError,
	ServerError,
	Refused
};

constexpr std::array<std::string_view, 4> OutcomeNames = {"ok", "client_error", "server_error", "refused"};

struct FRefusalName
{
	std::string_view Name;
	/** The reason can turn a real-time session away. */
	bool bSessionReason;
};

// Indexed by ERefusal, so the entries follow its order. The size comes from ERefusal::Count: an
// entry too many does not compile, but one too few does, and leaves an empty name at the end.
constexpr std::array<FRefusalName, static_cast<size_t>(ERefusal::Count)> RefusalNames = {{
	{"connections", true},
	{"peer_connections", true},
	{"unanswered", false},
	{"sessions", true},
	{"peer_sessions", true},
	{"realtime_sessions", true},
	{"queue", false},
}};

constexpr std::string_view UnmatchedRouteLabel = "other";

// The HTTP status decides first, and Code counts only when the status is below 400. Status 200
// with code 0 is Ok, 200 with code 404 is ClientError, and 200 with code 503 is ServerError, since
// Refused comes from the status alone.
EOutcome ChooseOutcome(unsigned HttpStatus, int Code)
{
	// Must come before the test for 500 and above, which would otherwise take refusals for server
	// errors.
	if (HttpStatus == 503)
	{
		return EOutcome::Refused;
	}
	if (HttpStatus >= 500)
	{
		return EOutcome::ServerError;
	}
	if (HttpStatus >= 400)
	{
		return EOutcome::ClientError;
	}
	// The speech routes answer a failure with 200 and the failure's code in the envelope.
	if (Code >= 500)
	{
		return EOutcome::ServerError;
	}
	return Code >= 400 ? EOutcome::ClientError : EOutcome::Ok;
}

// Goes once before the samples of a family. Help is written unescaped, so it must hold no line
// break or backslash.
void WriteFamily(std::string& Out, std::string_view Name, std::string_view Type, std::string_view Help)
{
	Out.append("# HELP ").append(Name).append(" ").append(Help).append("\n");
	Out.append("# TYPE ").append(Name).append(" ").append(Type).append("\n");
}

// Labels come without braces, already joined by commas. When they are empty the braces are left
// out too, as in "vocalith_ready 1".
void WriteSample(std::string& Out, std::string_view Name, std::string_view Labels, uint64_t Value)
{
	Out.append(Name);
	if (!Labels.empty())
	{
		Out.append("{").append(Labels).append("}");
	}
	Out.append(" ").append(std::to_string(Value)).append("\n");
}

std::string MakeLabel(std::string_view Name, std::string_view Value)
{
	// Every value written here is a constant of the server's own, with nothing to escape.
	return std::string(Name) + "=\"" + std::string(Value) + "\"";
}

// Format must take exactly one double. The buffer suffices for the uses here: even the largest
// 64-bit count of microseconds, as seconds with "%.6f", takes 21 characters.
std::string FormatMetricNumber(const char* Format, double Value)
{
	char Text[32];
	std::snprintf(Text, sizeof(Text), Format, Value);
	return Text;
}

// Relaxed order keeps each value whole but sets no order between counters, so a scrape made during
// counting may show a request in one figure and not yet in another.
uint64_t ReadCounter(const std::atomic<uint64_t>& Counter)
{
	return Counter.load(std::memory_order_relaxed);
}
} // namespace

FServerMetrics::FServerMetrics(FGaugeReader InReadGauges)
	: ReadGauges(std::move(InReadGauges))
{
}

void FServerMetrics::CountRequest(const FHttpRoute* Route, unsigned HttpStatus, int Code, std::chrono::steady_clock::duration Took)
{
	if (Route != nullptr && Route->bWebSocket)
	{
		return;
	}
	// A request without a route goes to the extra slot after the table's last route.
	FRouteFigures& Figures = Routes[Route != nullptr ? GetRouteIndex(*Route) : HttpRoutes.size()];
	// A status not in the list makes find return the end, whose index is the last slot, "other".
	// For example, 404 gets index 2 and 418 gets 14.
	const size_t Status = static_cast<size_t>(std::find(CountedStatuses.begin(), CountedStatuses.end(), HttpStatus) - CountedStatuses.begin());
	Figures.Answers[Status][static_cast<size_t>(ChooseOutcome(HttpStatus, Code))].fetch_add(1, std::memory_order_relaxed);
	const double Seconds = std::chrono::duration<double>(Took).count();
	// Finds the first bound not below the time, so a time equal to a bound belongs to it, as the
	// label "le" (less or equal) demands. 0.03 s and 0.05 s both get index 3, and 75 s gets 13,
	// the +Inf slot.
	const size_t Bucket = static_cast<size_t>(std::lower_bound(LatencyBounds.begin(), LatencyBounds.end(), Seconds) - LatencyBounds.begin());
	Figures.Latencies[Bucket].fetch_add(1, std::memory_order_relaxed);
	// Summed as whole microseconds, so that an integer fetch_add is enough; WriteLatencies turns
	// the sum into seconds.
	Figures.LatencyMicroseconds.fetch_add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Took).count()), std::memory_order_relaxed);
}

void FServerMetrics::CountSessionStarted(bool bRecognition)
{
	// Slot 0 is recognition and slot 1 synthesis; WriteSessions names the routes by the same
	// order.
	SessionsStarted[bRecognition ? 0 : 1].fetch_add(1, std::memory_order_relaxed);
}

void FServerMetrics::CountRefusal(ERefusal Reason)
{
	// Reason must be a real reason: ERefusal::Count would index one past the end.
	Refusals[static_cast<size_t>(Reason)].fetch_add(1, std::memory_order_relaxed);
}

void FServerMetrics::CountRealtimeRefusal(ERefusal Reason)
{
	// Adds nothing to Refusals, so a refusal meant to show in both families needs a call to
	// CountRefusal as well.
	RealtimeRefusals[static_cast<size_t>(Reason)].fetch_add(1, std::memory_order_relaxed);
}

std::string FServerMetrics::Write() const
{
	// Calling an empty std::function would throw, so without a reader the gauges keep their
	// defaults.
	const FServerGauges Gauges = ReadGauges ? ReadGauges() : FServerGauges{};
	std::string Out;
	Out.reserve(16 * 1024);
	WriteFamily(Out, "vocalith_build_info", "gauge", "The server's version, as the Server header names it.");
	WriteSample(Out, "vocalith_build_info", MakeLabel("version", VOCALITH_SERVER_VERSION), 1);
	WriteRequests(Out);
	WriteLatencies(Out);
	WriteSessions(Out, Gauges);
	WriteFamily(Out, "vocalith_recognition_decoders", "gauge", "Recognition decoders made, by whether a request or session holds them.");
	// A negative int cast to uint64_t would wrap, -1 becoming 18446744073709551615, so gauges are
	// held at 0 or above first.
	WriteSample(Out, "vocalith_recognition_decoders", MakeLabel("state", "in_use"), static_cast<uint64_t>(std::max(0, Gauges.DecodersInUse)));
	WriteSample(Out, "vocalith_recognition_decoders", MakeLabel("state", "idle"), static_cast<uint64_t>(std::max(0, Gauges.DecodersIdle)));
	// Left out altogether without worker processes, so that 0 alive means that workers are in use
	// and none runs.
	if (Gauges.bSynthesisWorkers)
	{
		WriteFamily(Out, "vocalith_synthesis_workers_alive", "gauge", "Synthesis worker processes running, idle or busy.");
		WriteSample(Out, "vocalith_synthesis_workers_alive", "", static_cast<uint64_t>(std::max(0, Gauges.SynthesisWorkersAlive)));
		WriteFamily(Out, "vocalith_synthesis_workers_restarted_total", "counter", "Synthesis worker processes replaced since the start, after dying or running past the deadline.");
		WriteSample(Out, "vocalith_synthesis_workers_restarted_total", "", static_cast<uint64_t>(std::max(0, Gauges.SynthesisWorkersRestarted)));
	}
	WriteFamily(Out, "vocalith_received_bytes_total", "counter", "Bytes of requests (heads and bodies) and of WebSocket messages received, the operators' routes left out.");
	WriteSample(Out, "vocalith_received_bytes_total", "", ReadCounter(Received));
	WriteFamily(Out, "vocalith_sent_bytes_total", "counter", "Bytes of answers (heads and bodies) and of WebSocket messages sent, the operators' routes left out.");
	WriteSample(Out, "vocalith_sent_bytes_total", "", ReadCounter(Sent));
	WriteFamily(Out, "vocalith_draining", "gauge", "1 once a graceful stop has begun.");
	WriteSample(Out, "vocalith_draining", "", Gauges.bDraining ? 1 : 0);
	WriteFamily(Out, "vocalith_ready", "gauge", "1 while GET /readyz answers 200.");
	WriteSample(Out, "vocalith_ready", "", Gauges.bReady ? 1 : 0);
	return Out;
}

void FServerMetrics::WriteRequests(std::string& Out) const
{
	WriteFamily(Out, "vocalith_http_requests_total", "counter", "HTTP requests answered, by route, status and outcome; WebSocket handshakes are counted as sessions.");
	for (size_t RouteSlot = 0; RouteSlot < RouteSlots; ++RouteSlot)
	{
		const std::string_view Route = RouteSlot < HttpRoutes.size() ? HttpRoutes[RouteSlot].Path : UnmatchedRouteLabel;
		for (size_t Status = 0; Status < StatusSlots; ++Status)
		{
			const std::string StatusText = Status < CountedStatuses.size() ? std::to_string(CountedStatuses[Status]) : std::string("other");
			for (size_t Outcome = 0; Outcome < OutcomeSlots; ++Outcome)
			{
				// Each route has 15 statuses times 4 outcomes, 60 combinations, so a series is
				// written only once it has counted something. WebSocket routes stay at zero and
				// drop out here too.
				if (const uint64_t Count = ReadCounter(Routes[RouteSlot].Answers[Status][Outcome]); Count > 0)
				{
					WriteSample(Out, "vocalith_http_requests_total", MakeLabel("route", Route) + "," + MakeLabel("status", StatusText) + "," + MakeLabel("outcome", OutcomeNames[Outcome]), Count);
				}
			}
		}
	}
}

void FServerMetrics::WriteLatencies(std::string& Out) const
{
	constexpr std::string_view Name = "vocalith_http_request_duration_seconds";
	WriteFamily(Out, Name, "histogram", "Time from a request's head to the last byte of its answer, by route.");
	for (size_t RouteSlot = 0; RouteSlot < RouteSlots; ++RouteSlot)
	{
		// CountRequest records nothing for these routes, and their histograms would be written
		// full of zeros. The index is tested first because the last slot has no entry in
		// HttpRoutes.
		if (RouteSlot < HttpRoutes.size() && HttpRoutes[RouteSlot].bWebSocket)
		{
			continue;
		}
		const FRouteFigures& Figures = Routes[RouteSlot];
		const std::string Route = MakeLabel("route", RouteSlot < HttpRoutes.size() ? HttpRoutes[RouteSlot].Path : UnmatchedRouteLabel);
		uint64_t Cumulative = 0;
		for (size_t Bucket = 0; Bucket < Figures.Latencies.size(); ++Bucket)
		{
			// Each slot holds its own bucket's requests, while the format wants each bucket to
			// include the smaller ones: slots of 2, 3 and 0 are written as 2, 5 and 5.
			Cumulative += ReadCounter(Figures.Latencies[Bucket]);
			const std::string Bound = Bucket < LatencyBounds.size() ? FormatMetricNumber("%g", LatencyBounds[Bucket]) : std::string("+Inf");
			WriteSample(Out, std::string(Name) + "_bucket", Route + "," + MakeLabel("le", Bound), Cumulative);
		}
		// Written by hand because WriteSample takes whole numbers; 1500000 microseconds come out
		// as 1.500000.
		Out.append(Name).append("_sum{").append(Route).append("} ").append(FormatMetricNumber("%.6f", static_cast<double>(ReadCounter(Figures.LatencyMicroseconds)) / 1e6)).append("\n");
		// Uses the running total rather than a counter of its own, so the count equals the +Inf
		// bucket even when requests are counted during the scrape.
		WriteSample(Out, std::string(Name) + "_count", Route, Cumulative);
	}
}

void FServerMetrics::WriteSessions(std::string& Out, const FServerGauges& Gauges) const
{
	WriteFamily(Out, "vocalith_connections_open", "gauge", "Connections being served, WebSocket sessions' included.");
	WriteSample(Out, "vocalith_connections_open", "", static_cast<uint64_t>(std::max(0, Gauges.ConnectionsOpen)));
	WriteFamily(Out, "vocalith_http_requests_queued", "gauge", "HTTP requests whose work waits for a thread or an engine; one more than the queue holds is refused.");
	WriteSample(Out, "vocalith_http_requests_queued", "", static_cast<uint64_t>(std::max(0, Gauges.RequestsQueued)));
	WriteFamily(Out, "vocalith_sessions_open", "gauge", "WebSocket sessions open, recognition and synthesis.");
	WriteSample(Out, "vocalith_sessions_open", "", static_cast<uint64_t>(std::max(0, Gauges.SessionsOpen)));
	WriteFamily(Out, "vocalith_sessions_started_total", "counter", "WebSocket sessions begun, by route.");
	WriteSample(Out, "vocalith_sessions_started_total", MakeLabel("route", "/paddlespeech/asr/streaming"), ReadCounter(SessionsStarted[0]));
	WriteSample(Out, "vocalith_sessions_started_total", MakeLabel("route", "/paddlespeech/tts/streaming"), ReadCounter(SessionsStarted[1]));
	WriteFamily(Out, "vocalith_realtime_sessions_open", "gauge", "Real-time recognition sessions open.");
	WriteSample(Out, "vocalith_realtime_sessions_open", "", static_cast<uint64_t>(std::max(0, Gauges.RealtimeSessionsOpen)));
	WriteFamily(Out, "vocalith_realtime_sessions_capacity", "gauge", "Real-time recognition sessions served at once; one more is refused.");
	WriteSample(Out, "vocalith_realtime_sessions_capacity", "", static_cast<uint64_t>(std::max(0, Gauges.RealtimeCapacity)));
	WriteFamily(Out, "vocalith_realtime_sessions_refused_total", "counter", "Real-time recognition sessions turned away, by reason.");
	for (size_t Reason = 0; Reason < RefusalSlots; ++Reason)
	{
		// Skips reasons that cannot turn a session away, so a real-time refusal counted under
		// "queue" or "unanswered" would not show.
		if (RefusalNames[Reason].bSessionReason)
		{
			WriteSample(Out, "vocalith_realtime_sessions_refused_total", MakeLabel("reason", RefusalNames[Reason].Name), ReadCounter(RealtimeRefusals[Reason]));
		}
	}
	WriteFamily(Out, "vocalith_refusals_total", "counter", "Connections, requests and sessions turned away for lack of room, by reason.");
	for (size_t Reason = 0; Reason < RefusalSlots; ++Reason)
	{
		// Zeros are written too, unlike in WriteRequests, so each reason has its series from the
		// first scrape.
		WriteSample(Out, "vocalith_refusals_total", MakeLabel("reason", RefusalNames[Reason].Name), ReadCounter(Refusals[Reason]));
	}
}
} // namespace VocalithServer
