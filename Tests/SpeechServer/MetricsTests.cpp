/*
 * Runs a speech server, sends it HTTP and WebSocket traffic and checks the Prometheus text it then
 * gives at GET /metrics. Samples are looked up by their exact series text in the scraped body, so
 * names, labels and label order must match what the server writes. Each test starts a server of
 * its own, which lets it compare absolute counts. One test also hands the whole scrape to
 * promtool, where that program is installed.
 */
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace VocalithServer::Testing
{
namespace
{
FHttpReply Scrape(uint16_t Port)
{
	// A failed scrape is recorded without ending the test, and the reply is returned either way,
	// so that the caller's lookups then fail on its body too.
	const FHttpReply Reply = SendHttpRequest(Port, "GET", "/metrics");
	EXPECT_EQ(Reply.Status, 200u) << Reply.Error;
	return Reply;
}

/** The value of one sample, named as the scrape writes it ("name{label=\"value\",...}"), or nothing when the scrape has none. */
std::optional<double> FindSample(std::string_view Text, std::string_view Series)
{
	for (size_t Start = 0; Start < Text.size();)
	{
		// The last line may lack its line break: find then gives npos, min turns that into the end
		// of the text, and the step to End + 1 ends the loop.
		const size_t End = std::min(Text.find('\n', Start), Text.size());
		const std::string_view Line = Text.substr(Start, End - Start);
		// The space must follow the series directly: "vocalith_sessions_open" matches
		// "vocalith_sessions_open 1", but neither a longer name nor the same name with labels. The
		// size test comes first, as it makes the index valid.
		if (Line.size() > Series.size() && Line.starts_with(Series) && Line[Series.size()] == ' ')
		{
			// The copy gives strtod the terminating null that a view into the body lacks.
			return std::strtod(std::string(Line.substr(Series.size() + 1)).c_str(), nullptr);
		}
		Start = End + 1;
	}
	return std::nullopt;
}

std::string RequestsSeries(std::string_view Route, std::string_view Status, std::string_view Outcome)
{
	// FindSample compares plain text, so the labels stand here in the order of the scrape: route,
	// status, outcome.
	return "vocalith_http_requests_total{route=\"" + std::string(Route) + "\",status=\"" + std::string(Status) + "\",outcome=\"" + std::string(Outcome) + "\"}";
}

/** What promtool says of a scrape, and whether it found it sound; nothing when promtool is not installed. */
std::optional<std::pair<bool, std::string>> CheckWithPromtool(const std::string& Text)
{
	// The shell's exit status tells whether promtool is on the PATH.
	if (std::system("command -v promtool > /dev/null 2>&1") != 0)
	{
		return std::nullopt;
	}
	// The process id keeps test programs that run at the same time from sharing a file.
	const std::filesystem::path File = std::filesystem::temp_directory_path() / ("vocalith-metrics-" + std::to_string(getpid()) + ".txt");
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before promtool reads it.
	std::ofstream(File, std::ios::binary) << Text;
	// popen passes on standard output only, so standard error is joined to it to have the
	// complaints in the failure message.
	FILE* Check = popen(("promtool check metrics < " + File.string() + " 2>&1").c_str(), "r");
	std::string Said;
	char Piece[512];
	while (Check != nullptr && std::fgets(Piece, sizeof(Piece), Check) != nullptr)
	{
		Said += Piece;
	}
	// pclose waits for promtool and gives its exit status, 0 for a sound scrape. If popen failed,
	// -1 makes the verdict unsound, not absent.
	const int Status = Check != nullptr ? pclose(Check) : -1;
	std::filesystem::remove(File);
	return std::make_pair(Status == 0, Said);
}
} // namespace

TEST(Metrics, AScrapeIsPrometheusTextThatPromtoolAcceptsAndGetsNoLogLine)
{
	FSpeechServerUnderTest Server;
	// Traffic of every kind, so that every family has samples: answers, a refusal, a session.
	EXPECT_EQ(SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/text", R"({"text":"hello there"})").Status, 200u);
	EXPECT_EQ(SendHttpRequest(Server.GetPort(), "GET", "/nowhere").Status, 404u);
	FWebSocketClient Session;
	std::string Error;
	ASSERT_TRUE(Session.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	ASSERT_TRUE(Session.SendText(VocalithWire::MakeRecognitionStreamStart("metrics.wav")));
	// Waits for the server's first message, so that the session is under way when the scrape
	// counts open ones.
	ASSERT_TRUE(Session.Receive());
	const FHttpReply Reply = Scrape(Server.GetPort());
	EXPECT_EQ(Reply.GetHeader("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
	EXPECT_EQ(FindSample(Reply.Body, "vocalith_sessions_open"), 1.0) << Reply.Body;
	EXPECT_EQ(Server.CountLogLines({"/metrics"}), 0);
	const std::optional<std::pair<bool, std::string>> Verdict = CheckWithPromtool(Reply.Body);
	// Skipping comes last, so the checks that need no promtool have already run.
	if (!Verdict)
	{
		GTEST_SKIP() << "promtool is not installed (Debian package prometheus, which scripts/setup.sh installs): the scrape was not parsed";
	}
	EXPECT_TRUE(Verdict->first) << Verdict->second << "\n"
								<< Reply.Body;
}

TEST(Metrics, RequestsAreCountedByRouteStatusAndOutcomeWhileScrapesAreNotTraffic)
{
	FSpeechServerUnderTest Server;
	struct FCase
	{
		std::string_view Method;
		std::string_view Path;
		std::string_view Body;
		int Times;
		// The series that must reach Times. An unknown path is expected under the route "other",
		// not under its own name.
		std::string Series;
	};
	const FCase Cases[] = {
		{"POST", "/paddlespeech/text", R"({"text":"hello there"})", 3, RequestsSeries("/paddlespeech/text", "200", "ok")},
		// A failure that the envelope tells, under HTTP 200.
		{"POST", "/paddlespeech/tts", R"({"text":"hello","speed":9})", 2, RequestsSeries("/paddlespeech/tts", "200", "client_error")},
		{"GET", "/paddlespeech/asr", "", 1, RequestsSeries("/paddlespeech/asr", "405", "client_error")},
		{"GET", "/nowhere", "", 1, RequestsSeries("other", "404", "client_error")},
		{"GET", "/healthz", "", 2, RequestsSeries("/healthz", "200", "ok")},
	};
	for (const FCase& Case : Cases)
	{
		for (int Time = 0; Time < Case.Times; ++Time)
		{
			// Asks only that some answer came; its status is checked through the series.
			EXPECT_NE(SendHttpRequest(Server.GetPort(), Case.Method, Case.Path, Case.Body).Status, 0u);
		}
	}
	// A request is counted just after its answer went out, which its client may have read before.
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	FHttpReply First = Scrape(Server.GetPort());
	// A series that has not appeared yet gives nothing, which equals no number, so the loop waits
	// for it as well as for a count still too low.
	while (std::chrono::steady_clock::now() < Deadline && !std::all_of(std::begin(Cases), std::end(Cases), [&First](const FCase& Case)
			   {
				   return FindSample(First.Body, Case.Series) == Case.Times;
			   }))
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		First = Scrape(Server.GetPort());
	}
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FindSample(First.Body, Case.Series), Case.Times) << Case.Series << "\n"
																   << First.Body;
	}
	EXPECT_EQ(FindSample(First.Body, "vocalith_http_request_duration_seconds_count{route=\"/paddlespeech/text\"}"), 3.0);
	EXPECT_EQ(FindSample(First.Body, "vocalith_http_request_duration_seconds_bucket{route=\"/paddlespeech/text\",le=\"+Inf\"}"), 3.0);
	// A route without requests must still have its sample: an absent one would not equal 0.0.
	EXPECT_EQ(FindSample(First.Body, "vocalith_http_request_duration_seconds_count{route=\"/paddlespeech/cls\"}"), 0.0);
	const std::optional<double> Received = FindSample(First.Body, "vocalith_received_bytes_total");
	const std::optional<double> Sent = FindSample(First.Body, "vocalith_sent_bytes_total");
	ASSERT_TRUE(Received && Sent) << First.Body;
	EXPECT_GT(*Received, 0.0);
	EXPECT_GT(*Sent, 0.0);
	// Scraping, and checking health, move nothing but their own counts.
	SendHttpRequest(Server.GetPort(), "GET", "/readyz");
	const FHttpReply Second = Scrape(Server.GetPort());
	// The polling above makes the number of scrapes vary, so only a lower bound can be asked.
	EXPECT_GE(FindSample(Second.Body, RequestsSeries("/metrics", "200", "ok")).value_or(0.0), 1.0);
	EXPECT_EQ(FindSample(Second.Body, "vocalith_received_bytes_total"), Received);
	EXPECT_EQ(FindSample(Second.Body, "vocalith_sent_bytes_total"), Sent);
}

TEST(Metrics, ARefusedRealtimeSessionIsCountedWithItsReason)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.RealtimeSessions = 1;
	FSpeechServerUnderTest Server(Options);
	std::string Error;
	FWebSocketClient Admitted;
	ASSERT_TRUE(Admitted.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	ASSERT_TRUE(Admitted.SendText(VocalithWire::MakeRecognitionStreamStart("admitted.wav")));
	// The first session must hold the only place before the second one connects, or either could
	// be refused.
	ASSERT_TRUE(Admitted.Receive());
	FWebSocketClient Refused;
	ASSERT_TRUE(Refused.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	// The connection itself succeeds and the refusal comes as a close, so messages are read until
	// there are none, and then the close code is looked at.
	while (Refused.Receive())
	{
	}
	EXPECT_EQ(Refused.GetCloseCode(), 1013);
	const std::string Text = Scrape(Server.GetPort()).Body;
	EXPECT_EQ(FindSample(Text, "vocalith_realtime_sessions_refused_total{reason=\"realtime_sessions\"}"), 1.0) << Text;
	EXPECT_EQ(FindSample(Text, "vocalith_refusals_total{reason=\"realtime_sessions\"}"), 1.0);
	EXPECT_EQ(FindSample(Text, "vocalith_realtime_sessions_refused_total{reason=\"sessions\"}"), 0.0);
	EXPECT_EQ(FindSample(Text, "vocalith_realtime_sessions_open"), 1.0);
	EXPECT_EQ(FindSample(Text, "vocalith_realtime_sessions_capacity"), 1.0);
	// Two clients connected, yet only the admitted one counts as started.
	EXPECT_EQ(FindSample(Text, "vocalith_sessions_started_total{route=\"/paddlespeech/asr/streaming\"}"), 1.0);
	EXPECT_EQ(FindSample(Text, "vocalith_recognition_decoders{state=\"in_use\"}"), 1.0);
	EXPECT_EQ(FindSample(Text, "vocalith_synthesis_workers_alive"), Options.SynthesisWorkers);
	EXPECT_EQ(FindSample(Text, "vocalith_synthesis_workers_restarted_total"), 0.0);
}
} // namespace VocalithServer::Testing
