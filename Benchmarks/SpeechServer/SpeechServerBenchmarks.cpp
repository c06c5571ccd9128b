// Speed of vocalith-server on this machine, measured side by side in one run:
//  - real-time factor of synthesis and of recognition: CPU seconds of the whole process per
//    second of audio (goal for recognition: below 1/3, at least three times faster than real time);
//  - delay to the first streamed audio piece of a ten-word sentence over HTTP and WebSocket
//    (goal: within 200 ms);
//  - small recognitions per second with 1, 4 and 16 clients, with the slowest request under
//    load set against the mean single-client time (goal: below 16);
//  - the first streamed piece with synthesis in worker processes against in-process synthesis,
//    asked of both servers in turns, with the median of what the workers add and its spread
//    (goal: under 30 ms, at most 2 ms added; run with --benchmark_repetitions for the runs' spread);
//  - syntheses of a ten-word sentence per second from 8 clients with 1, 2 and 4 synthesis workers
//    (run under `taskset -c 0,1` for two cores: throughput should grow up to the cores);
//  - real-time recognition sessions of a 5.6 s sentence sent at its own pace, 6 to 14 at once:
//    how many end with their final text, and how long after their last audio the slowest one came
//    (run under `taskset -c 0,1` with `--benchmark_repetitions=20`; goal: at least ten, every one
//    complete, in every run);
//  - ten real-time sessions started at once on a server just started (run under `taskset -c 0,1`
//    with `--benchmark_repetitions=5`): how many complete, how many within the margin of
//    `vocalith listen --input`, and the slowest wait for "server_ready", with one decoder made
//    at start-up and with ten (goal: all ten in time).
// "--quick" runs few repetitions, for a smoke run in CI.

#include "FliteSynthesizer.h"
#include "PocketSphinxRecognizer.h"
#include "HttpClient.h"
#include "RealtimeSessionRun.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechServer.h"
#include "ServerMetrics.h"
#include "WavCodec.h"
#include "WebSocketClient.h"

#include <benchmark/benchmark.h>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <future>
#include <numeric>
#include <thread>

namespace VocalithServer
{
namespace
{
using FClock = std::chrono::steady_clock;
using VocalithWire::FHttpReply;
using VocalithWire::FWebSocketClient;
using VocalithWire::FWebSocketMessage;
using VocalithWire::SendHttpRequest;

constexpr std::string_view TenWordSentence = "Please tell me the way to the nearest train station.";
constexpr std::string_view SmallRecognitionSentence = "Turn left at the next street.";

double ProcessCpuSeconds()
{
	timespec Time{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Time);
	return static_cast<double>(Time.tv_sec) + Time.tv_nsec * 1e-9;
}

double Seconds(FClock::duration Duration)
{
	return std::chrono::duration<double>(Duration).count();
}

/** A server on a free port, with synthesis in SynthesisWorkers worker processes (0: in its own process). */
std::unique_ptr<FSpeechServer> StartServer(int SynthesisWorkers, int RealtimeSessions = 0, int WarmDecoders = 1, int SpeechThreads = 0)
{
	FSpeechServerOptions Options;
	Options.Port = 0;
	Options.SpeechThreads = SpeechThreads;
	Options.Log = [](std::string_view) {};
	Options.RealtimeSessions = RealtimeSessions;
	Options.WarmDecoders = WarmDecoders;
	if (SynthesisWorkers > 0)
	{
		Options.WorkerProgram = VOCALITH_SERVER_PROGRAM;
		Options.SynthesisWorkers = SynthesisWorkers;
	}
	auto Server = std::make_unique<FSpeechServer>(Options);
	std::string Error;
	if (!Server->Start(Error))
	{
		std::fprintf(stderr, "server did not start: %s\n", Error.c_str());
		std::exit(1);
	}
	return Server;
}

struct FBenchmarkWorld
{
	FBenchmarkWorld()
		: Workers(2), Synthesizer(MakeFliteSynthesizer()), Recognizer(MakePocketSphinxRecognizer(FPocketSphinxSettings{}, Workers.get_executor(), Workers.get_executor()))
	{
		Server = StartServer(0);
		WorkerServer = StartServer(2);
		SmallSpeech = Synthesize(SmallRecognitionSentence);
		SmallRecognitionBody = VocalithWire::MakeRecognitionRequest({.Audio = WriteWav(SmallSpeech, 16000)});
		// Decoders are made on first use; a burst before measuring makes all of them.
		std::vector<std::future<FHttpReply>> WarmUp;
		for (int Client = 0; Client < 16; ++Client)
		{
			WarmUp.push_back(std::async(std::launch::async, [this]
				{
					return SendHttpRequest(Server->GetPort(), "POST", "/paddlespeech/asr", SmallRecognitionBody);
				}));
		}
		for (auto& Reply : WarmUp)
		{
			Reply.get();
		}
		Recognize(SmallSpeech);
	}

	std::vector<int16_t> Synthesize(std::string_view Text) const
	{
		std::vector<int16_t> Samples;
		Synthesizer->Synthesize(Text, FSynthesisSettings{}, [&Samples](std::span<const int16_t> Piece)
			{
				Samples.insert(Samples.end(), Piece.begin(), Piece.end());
				return true;
			});
		return Samples;
	}

	std::string Recognize(std::vector<int16_t> Samples) const
	{
		std::promise<std::string> Text;
		Recognizer->Recognize(std::move(Samples), [&Text](FRecognitionResult Result)
			{
				Text.set_value(Result.Text.value_or(""));
			});
		return Text.get_future().get();
	}

	boost::asio::thread_pool Workers;
	std::unique_ptr<ISpeechSynthesizer> Synthesizer;
	std::unique_ptr<ISpeechRecognizer> Recognizer;
	std::unique_ptr<FSpeechServer> Server;
	std::unique_ptr<FSpeechServer> WorkerServer;
	std::vector<int16_t> SmallSpeech;
	std::string SmallRecognitionBody;
	/** Mean latency of one small recognition with a single client, set by the 1-client run. */
	double SingleClientSeconds = 0.0;
};

FBenchmarkWorld* World = nullptr;

void SynthesisRealTimeFactor(benchmark::State& State)
{
	double CpuSeconds = 0.0;
	double AudioSeconds = 0.0;
	for (auto _ : State)
	{
		const double Before = ProcessCpuSeconds();
		const std::vector<int16_t> Samples = World->Synthesize(TenWordSentence);
		CpuSeconds += ProcessCpuSeconds() - Before;
		AudioSeconds += Samples.size() / 16000.0;
	}
	State.counters["rtf"] = CpuSeconds / AudioSeconds;
	State.counters["audio_s"] = AudioSeconds / State.iterations();
}

void RecognitionRealTimeFactor(benchmark::State& State)
{
	const std::vector<int16_t> Speech = World->Synthesize(TenWordSentence);
	double CpuSeconds = 0.0;
	for (auto _ : State)
	{
		const double Before = ProcessCpuSeconds();
		benchmark::DoNotOptimize(World->Recognize(Speech));
		CpuSeconds += ProcessCpuSeconds() - Before;
	}
	const double AudioSeconds = Speech.size() / 16000.0 * State.iterations();
	State.counters["rtf"] = CpuSeconds / AudioSeconds;
	State.counters["times_faster_than_real_time"] = AudioSeconds / CpuSeconds;
}

/** Seconds to the first piece of a streamed synthesis of the ten-word sentence over HTTP. */
double FirstPieceSeconds(const FSpeechServer& Server)
{
	static const std::string Body = VocalithWire::MakeSynthesisRequest({.Text = TenWordSentence});
	double FirstPiece = -1.0;
	SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts/streaming", Body, {}, std::chrono::seconds(30), [&FirstPiece](FClock::duration Elapsed, std::string_view)
		{
			if (FirstPiece < 0.0)
			{
				FirstPiece = Seconds(Elapsed);
			}
			return true;
		});
	return FirstPiece;
}

double Median(std::vector<double> Values)
{
	std::sort(Values.begin(), Values.end());
	const size_t Middle = Values.size() / 2;
	return Values.size() % 2 != 0 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2.0;
}

void FirstPieceOverHttp(benchmark::State& State)
{
	for (auto _ : State)
	{
		State.SetIterationTime(FirstPieceSeconds(*World->Server));
	}
}

// What worker processes add to the first piece: each iteration asks both servers, in turns that
// swap which goes first, so that the load of the machine weighs on both alike.
void FirstPieceAddedByWorkers(benchmark::State& State)
{
	std::vector<double> InProcess;
	std::vector<double> Workers;
	std::vector<double> Added;
	for (auto _ : State)
	{
		const bool bWorkersFirst = Added.size() % 2 != 0;
		const double First = FirstPieceSeconds(bWorkersFirst ? *World->WorkerServer : *World->Server);
		const double Second = FirstPieceSeconds(bWorkersFirst ? *World->Server : *World->WorkerServer);
		InProcess.push_back(bWorkersFirst ? Second : First);
		Workers.push_back(bWorkersFirst ? First : Second);
		Added.push_back(Workers.back() - InProcess.back());
		State.SetIterationTime(Workers.back());
	}
	State.counters["in_process_ms"] = Median(InProcess) * 1000.0;
	State.counters["workers_ms"] = Median(Workers) * 1000.0;
	State.counters["added_ms"] = Median(Added) * 1000.0;
	std::sort(Added.begin(), Added.end());
	State.counters["added_p10_ms"] = Added[Added.size() / 10] * 1000.0;
	State.counters["added_p90_ms"] = Added[Added.size() * 9 / 10] * 1000.0;
}

void FirstPieceOverWebSocket(benchmark::State& State)
{
	FWebSocketClient Client;
	std::string Error;
	if (!Client.Connect(World->Server->GetPort(), "/paddlespeech/tts/streaming", Error) || !Client.SendText(VocalithWire::MakeSynthesisStreamStart()) || !Client.Receive())
	{
		State.SkipWithError(Error.c_str());
		return;
	}
	const std::string Text = VocalithWire::MakeSynthesisRequest({.Text = TenWordSentence});
	for (auto _ : State)
	{
		const FClock::time_point Sent = FClock::now();
		Client.SendText(Text);
		double FirstPiece = -1.0;
		while (const std::optional<FWebSocketMessage> Message = Client.Receive())
		{
			if (FirstPiece < 0.0)
			{
				FirstPiece = Seconds(FClock::now() - Sent);
			}
			const std::optional<VocalithWire::FSynthesisStreamMessage> Read = VocalithWire::ReadSynthesisStreamMessage(Message->Data, Error);
			if (!Read || Read->Status != 1)
			{
				break;
			}
		}
		State.SetIterationTime(FirstPiece);
	}
	Client.Close();
}

void SmallRecognitions(benchmark::State& State)
{
	const int Clients = static_cast<int>(State.range(0));
	const int RequestsPerClient = static_cast<int>(State.range(1));
	std::vector<double> Latencies;
	double WallSeconds = 0.0;
	for (auto _ : State)
	{
		std::vector<std::future<std::vector<double>>> Runs;
		const FClock::time_point Started = FClock::now();
		for (int Client = 0; Client < Clients; ++Client)
		{
			Runs.push_back(std::async(std::launch::async, [RequestsPerClient]
				{
					std::vector<double> Times;
					for (int Request = 0; Request < RequestsPerClient; ++Request)
					{
						const FClock::time_point Sent = FClock::now();
						const FHttpReply Reply = SendHttpRequest(World->Server->GetPort(), "POST", "/paddlespeech/asr", World->SmallRecognitionBody);
						Times.push_back(Reply.Status == 200 ? Seconds(FClock::now() - Sent) : 1e9);
					}
					return Times;
				}));
		}
		for (auto& Run : Runs)
		{
			const std::vector<double> Times = Run.get();
			Latencies.insert(Latencies.end(), Times.begin(), Times.end());
		}
		WallSeconds += Seconds(FClock::now() - Started);
	}
	const double Mean = std::accumulate(Latencies.begin(), Latencies.end(), 0.0) / Latencies.size();
	const double Slowest = *std::max_element(Latencies.begin(), Latencies.end());
	if (Clients == 1)
	{
		World->SingleClientSeconds = Mean;
	}
	State.counters["requests_per_s"] = Latencies.size() / WallSeconds;
	State.counters["mean_ms"] = Mean * 1000.0;
	State.counters["slowest_ms"] = Slowest * 1000.0;
	if (World->SingleClientSeconds > 0.0)
	{
		State.counters["slowest_vs_single"] = Slowest / World->SingleClientSeconds;
	}
}
void ConcurrentSyntheses(benchmark::State& State)
{
	constexpr int Clients = 8;
	const int SynthesesPerClient = static_cast<int>(State.range(1));
	const std::unique_ptr<FSpeechServer> Server = StartServer(static_cast<int>(State.range(0)));
	const std::string Body = VocalithWire::MakeSynthesisRequest({.Text = TenWordSentence});
	int Failed = 0;
	double WallSeconds = 0.0;
	for (auto _ : State)
	{
		const FClock::time_point Started = FClock::now();
		std::vector<std::future<int>> Runs;
		for (int Client = 0; Client < Clients; ++Client)
		{
			Runs.push_back(std::async(std::launch::async, [&Server, &Body, SynthesesPerClient]
				{
					int Failures = 0;
					for (int Index = 0; Index < SynthesesPerClient; ++Index)
					{
						const FHttpReply Reply = SendHttpRequest(Server->GetPort(), "POST", "/paddlespeech/tts", Body);
						std::string Problem;
						const std::optional<VocalithWire::FAnswerEnvelope> Answer = VocalithWire::ReadAnswerEnvelope(Reply.Body, Problem);
						Failures += Answer && Answer->bSuccess ? 0 : 1;
					}
					return Failures;
				}));
		}
		for (std::future<int>& Run : Runs)
		{
			Failed += Run.get();
		}
		WallSeconds += Seconds(FClock::now() - Started);
	}
	State.counters["syntheses_per_s"] = Clients * SynthesesPerClient * State.iterations() / WallSeconds;
	State.counters["failed"] = Failed;
}

/** A 5.6 s sentence in 1360-sample frames (85 ms), as the plug-in sends them. */
std::vector<std::vector<uint8_t>> MakeSentenceFrames()
{
	return MakeSessionFrames(World->Synthesize("Please tell me the way to the nearest train station, and then turn left at the next street corner."));
}

void RealtimeSessions(benchmark::State& State)
{
	const int Sessions = static_cast<int>(State.range(0));
	const std::unique_ptr<FSpeechServer> Server = StartServer(0, Sessions);
	const std::vector<std::vector<uint8_t>> Frames = MakeSentenceFrames();
	int Complete = 0;
	double Slowest = 0.0;
	for (auto _ : State)
	{
		for (const std::optional<FSessionTimes>& Times : RunSessionsAtOnce(Server->GetPort(), Sessions, Frames))
		{
			Complete += Times ? 1 : 0;
			Slowest = std::max(Slowest, Times ? Times->FinalAfterEnd : 0.0);
		}
	}
	State.counters["audio_s"] = Frames.size() * 1360 / 16000.0;
	State.counters["complete"] = static_cast<double>(Complete) / State.iterations();
	State.counters["slowest_final_after_end_s"] = Slowest;
}

/**
 * Sessions at once on a server just started with room for them all and some decoders made at
 * start-up: how many end with their final text, how many of those had sent all their audio
 * within the margin `vocalith listen --input` allows (the file's length and 5 s), and the slowest
 * time to "server_ready".
 */
void ColdBurst(benchmark::State& State)
{
	const int Sessions = static_cast<int>(State.range(0));
	const int WarmDecoders = static_cast<int>(State.range(1));
	const std::vector<std::vector<uint8_t>> Frames = MakeSentenceFrames();
	const double AudioSeconds = Frames.size() * 1360 / 16000.0;
	int Complete = 0;
	int InTime = 0;
	double SlowestReady = 0.0;
	for (auto _ : State)
	{
		// Room for them all, as the default leaves room for what the cores finish in time.
		const std::unique_ptr<FSpeechServer> Server = StartServer(0, Sessions, WarmDecoders);
		double Slowest = 0.0;
		for (const std::optional<FSessionTimes>& Times : RunSessionsAtOnce(Server->GetPort(), Sessions, Frames))
		{
			Complete += Times ? 1 : 0;
			InTime += Times && Times->LastFrame <= AudioSeconds + 5.0 ? 1 : 0;
			Slowest = std::max(Slowest, Times ? Times->Ready : 0.0);
		}
		State.SetIterationTime(Slowest);
		SlowestReady = std::max(SlowestReady, Slowest);
	}
	State.counters["complete"] = static_cast<double>(Complete) / State.iterations();
	State.counters["in_time"] = static_cast<double>(InTime) / State.iterations();
	State.counters["slowest_ready_s"] = SlowestReady;
}

/**
 * A recognition request (the small sentence) sent while Sessions streams push eight times the
 * sentence's audio each as fast as they can, on a server with the speech threads of a two-core
 * machine: the time is the request's, which streams must not hold up however fast their clients send.
 */
void RequestBesideUnpacedStreams(benchmark::State& State)
{
	const int Sessions = static_cast<int>(State.range(0));
	const std::unique_ptr<FSpeechServer> Server = StartServer(0, Sessions, 1, 2);
	const std::vector<std::vector<uint8_t>> Sentence = MakeSentenceFrames();
	std::vector<std::vector<uint8_t>> Frames;
	for (int Repeat = 0; Repeat < 8; ++Repeat)
	{
		Frames.insert(Frames.end(), Sentence.begin(), Sentence.end());
	}
	// The request's decoder is made before measuring, as on a server that has served requests.
	SendHttpRequest(Server->GetPort(), "POST", "/paddlespeech/asr", World->SmallRecognitionBody, {}, std::chrono::seconds(60));
	double Slowest = 0.0;
	for (auto _ : State)
	{
		std::vector<std::future<void>> Streams;
		for (int Session = 0; Session < Sessions; ++Session)
		{
			Streams.push_back(std::async(std::launch::async, [Port = Server->GetPort(), &Frames]
				{
					FWebSocketClient Client;
					std::string Error;
					if (!Client.Connect(Port, "/paddlespeech/asr/streaming", Error) || !Client.SendText(VocalithWire::MakeRecognitionStreamStart("push.wav")) || !Client.Receive(std::chrono::seconds(30)))
					{
						return;
					}
					for (const std::vector<uint8_t>& Frame : Frames)
					{
						Client.SendBinary(Frame);
					}
					Client.Close();
				}));
		}
		std::this_thread::sleep_for(std::chrono::seconds(1));
		const FClock::time_point Sent = FClock::now();
		const FHttpReply Reply = SendHttpRequest(Server->GetPort(), "POST", "/paddlespeech/asr", World->SmallRecognitionBody, {}, std::chrono::seconds(60));
		const double Taken = Reply.Status == 200 ? Seconds(FClock::now() - Sent) : 1e9;
		State.SetIterationTime(Taken);
		Slowest = std::max(Slowest, Taken);
		for (std::future<void>& Stream : Streams)
		{
			Stream.get();
		}
	}
	State.counters["slowest_request_s"] = Slowest;
}

// What the figures of GET /metrics cost: counting one request on the hot path (from several
// threads at once, all on one route, the worst case for the shared counters), and one scrape.
void CountingARequest(benchmark::State& State)
{
	static FServerMetrics Metrics({});
	const FHttpRoute* Route = FindHttpRoute("/paddlespeech/tts", false);
	for (auto _ : State)
	{
		Metrics.CountReceived(512);
		Metrics.CountRequest(Route, 200, 200, std::chrono::milliseconds(42));
	}
}

void WritingAScrape(benchmark::State& State)
{
	FServerMetrics Metrics([]
		{
			return FServerGauges{};
		});
	// A server that has answered every route, so that every series is written.
	for (const FHttpRoute& Route : HttpRoutes)
	{
		Metrics.CountRequest(&Route, 200, 200, std::chrono::milliseconds(42));
		Metrics.CountRequest(&Route, 503, 0, std::chrono::seconds(2));
	}
	size_t Bytes = 0;
	for (auto _ : State)
	{
		const std::string Text = Metrics.Write();
		Bytes = Text.size();
		benchmark::DoNotOptimize(Text.data());
	}
	State.counters["bytes"] = static_cast<double>(Bytes);
}

/** The worst of the repetitions, for the "_max" row. */
double MaxOfRuns(const std::vector<double>& Values)
{
	return *std::max_element(Values.begin(), Values.end());
}
} // namespace
} // namespace VocalithServer

int main(int ArgumentCount, char** Arguments)
{
	using namespace VocalithServer;
	bool bQuick = false;
	std::vector<char*> Forwarded;
	for (int Index = 0; Index < ArgumentCount; ++Index)
	{
		if (std::strcmp(Arguments[Index], "--quick") == 0)
		{
			bQuick = true;
			continue;
		}
		Forwarded.push_back(Arguments[Index]);
	}
	int ForwardedCount = static_cast<int>(Forwarded.size());
	benchmark::Initialize(&ForwardedCount, Forwarded.data());

	FBenchmarkWorld Shared;
	World = &Shared;
	const int Repetitions = bQuick ? 2 : 20;
	const int RequestsPerClient = bQuick ? 2 : 8;
	benchmark::RegisterBenchmark("Metrics/CountingARequest", CountingARequest)->ThreadRange(1, 4)->UseRealTime();
	benchmark::RegisterBenchmark("Metrics/WritingAScrape", WritingAScrape)->Unit(benchmark::kMicrosecond);
	benchmark::RegisterBenchmark("Synthesis/RealTimeFactor", SynthesisRealTimeFactor)->Iterations(Repetitions)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("Recognition/RealTimeFactor", RecognitionRealTimeFactor)->Iterations(bQuick ? 1 : 5)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("Streaming/FirstPieceHttp", FirstPieceOverHttp)->Iterations(Repetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("Streaming/FirstPieceAddedByWorkers", FirstPieceAddedByWorkers)->Iterations(bQuick ? 2 : 40)->UseManualTime()->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("Streaming/FirstPieceWebSocket", FirstPieceOverWebSocket)->Iterations(Repetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
	for (const int Clients : {1, 4, 16})
	{
		benchmark::RegisterBenchmark("Recognition/SmallRequests", SmallRecognitions)->Args({Clients, RequestsPerClient})->ArgNames({"clients", "requests_each"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
	}
	for (const int SynthesisWorkers : {1, 2, 4})
	{
		benchmark::RegisterBenchmark("Synthesis/Concurrent", ConcurrentSyntheses)->Args({SynthesisWorkers, bQuick ? 1 : 4})->ArgNames({"workers", "each"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
	}
	for (const int Sessions : bQuick ? std::vector<int>{2} : std::vector<int>{6, 8, 10, 12, 14})
	{
		// With --benchmark_repetitions, the "_max" row gives the slowest final text of all runs.
		benchmark::RegisterBenchmark("Recognition/RealtimeSessions", RealtimeSessions)->Arg(Sessions)->ArgName("sessions")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("max", MaxOfRuns);
	}
	// The time is the slowest session's wait for "server_ready"; "_max" over repetitions the worst run.
	for (const int WarmDecoders : bQuick ? std::vector<int>{1} : std::vector<int>{1, 10})
	{
		benchmark::RegisterBenchmark("Recognition/ColdBurst", ColdBurst)->Args({bQuick ? 2 : 10, WarmDecoders})->ArgNames({"sessions", "warm_decoders"})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("max", MaxOfRuns);
	}
	benchmark::RegisterBenchmark("Recognition/RequestBesideUnpacedStreams", RequestBesideUnpacedStreams)->Arg(bQuick ? 2 : 12)->ArgName("sessions")->Iterations(bQuick ? 1 : 3)->UseManualTime()->Unit(benchmark::kMillisecond);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	World = nullptr;
	return 0;
}
