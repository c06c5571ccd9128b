#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/** Receives one finished log line (no line break). Called from any thread, one line at a time. */
using FLogSink = std::function<void(std::string_view Line)>;

/** How much the log tells, from the most to nothing; each level keeps the lines of those after it. */
enum class ELogLevel
{
	/** Everything Debug has; no line of its own yet. */
	Trace,
	/** Also the health and readiness checks' access lines. */
	Debug,
	/** Every request and session, start and stop. */
	Info,
	/** What an operator should look at: engines missing, workers replaced, readiness lost. */
	Warning,
	Error,
	Off
};

/** How each log line is written. */
enum class ELogFormat
{
	/** Date and time, level, client address, then the line's own words. */
	Text,
	/** One JSON object per line, with the same fields as keys. */
	Json
};

/**
 * Real-time streams one core serves when PocketSphinx recognizes. A session's final text is its
 * utterance decoded again, so sessions that end together wait for each other's: on two busy cores
 * two 5 s sessions of read speech had their final texts 2.2 s after their end, four 4.0 s, six
 * 11 s (RealtimeCapacityBenchmarks).
 */
inline constexpr int RealtimeSessionsPerCore = 1;
/**
 * Real-time streams each of Whisper's decoding cores serves: on two busy cores one 5 s session had
 * its final text 0.75 s after its end, two at once 1.9 s, four 3.8 s (the benchmark).
 */
inline constexpr int NeuralRealtimeSessionsPerCore = 1;
/**
 * HTTP requests whose work may wait at once, by default. Recognition requests decode two at a time
 * whatever the cores; on two busy cores 48 clients posting a 3 s utterance at once
 * (vocalith-server-overload) were served about 1.6 a second, so the 16th waited about the
 * recognition wait timeout (10 s), and those after it were told the server is busy only once
 * that had passed. Beyond 16 they are told at once.
 */
inline constexpr int DefaultMaxQueued = 16;
/** Decoders that streams never take, so that recognition requests always find one soon. */
inline constexpr int RequestDecoderReserve = 2;

/** Which family of engines serves synthesis (recognition's is AsrModel). */
enum class EEngineFamily
{
	/** Neural voices, fetched on first use; the classic engines, with a warning, when none is installed and none can be fetched. */
	Automatic,
	/** Neural voices only: a voice that is not installed and cannot be fetched stops the start. */
	Neural,
	/** Flite and eSpeak NG: nothing to download. */
	Classic
};

/** Everything a vocalith-server instance can be told; the defaults are safe on a shared machine. */
struct FSpeechServerOptions
{
	std::string Host = "127.0.0.1";
	/** 0 picks a free port; FSpeechServer::GetPort tells which. */
	uint16_t Port = 8000;
	int IoThreads = 2;
	/** Threads for speech work; 0 means one per core, between 2 and 8. */
	int SpeechThreads = 0;
	/**
	 * Real-time recognition streams served at once; one more is refused at once. 0 means as many
	 * as the cores keep up with: RealtimeSessionsPerCore for each, NeuralRealtimeSessionsPerCore
	 * for each of the neural recognizer's decoding cores (NeuralDecodingThreads, fewer if the
	 * machine has fewer).
	 */
	int RealtimeSessions = 0;
	/** Recognition decoders kept at most (about 60 MB each); 0 means one per real-time session and two for requests. */
	int MaxDecoders = 0;
	/**
	 * Recognition decoders made side by side at start-up, before the server listens (about 0.3 s
	 * of a core each), so that a burst of sessions right after start finds them ready; more are
	 * made when needed. At most as many as streams may hold: the decoders less the request reserve.
	 */
	int WarmDecoders = 1;
	/**
	 * Recognition decoders left idle that are kept for the next sessions, at most (the warm ones
	 * always are); one given back beyond them is freed at once.
	 */
	int IdleDecoders = 4;
	/** An idle recognition decoder beyond the warm ones that waits this long is freed. */
	std::chrono::milliseconds IdleDecoderTimeout = std::chrono::seconds(30);
	/**
	 * The neural recognition model, as whisper-tiny, installed in ModelDir (fetched there at start-up
	 * when absent and FetchModels is set); empty means PocketSphinx. When it is absent and cannot be
	 * fetched, PocketSphinx serves, with a warning; a partial or corrupt one stops the start.
	 */
	std::string AsrModel;
	/**
	 * The folder of the PocketSphinx US English model (en-us, en-us.lm.bin and cmudict-en-us.dict);
	 * empty means Debian's pocketsphinx-en-us.
	 */
	std::filesystem::path PocketSphinxModel;
	/** Where models are installed and fetched to; empty means GetDefaultModelDir() (RecognitionModels.h). */
	std::filesystem::path ModelDir;
	bool bFetchModels = true;
	/**
	 * HTTP requests (recognition, synthesis, classification, punctuation, streamed synthesis) whose
	 * work may wait at once for a thread or an engine; one more is answered 503 with Retry-After at
	 * once. Health checks never wait.
	 */
	int MaxQueued = DefaultMaxQueued;
	/** A recognition request that waits this long for a free decoder is answered that the server is busy. */
	std::chrono::milliseconds RecognitionWaitTimeout = std::chrono::seconds(10);
	/**
	 * The program started for each synthesis worker process (as `PROGRAM --synthesis-worker 3`);
	 * empty means synthesis in the server's own process, where an engine fault is the server's.
	 */
	std::filesystem::path WorkerProgram;
	/** Synthesis worker processes, each speaking one text at a time; 0 means one per core, between 2 and 8. */
	int SynthesisWorkers = 0;
	/** Longest one synthesis may run before its worker is ended and the request fails. */
	std::chrono::milliseconds SynthesisTimeout = std::chrono::seconds(30);
	/**
	 * Classic here, so that a server made in code needs no download; the vocalith-server program
	 * starts with Automatic unless told otherwise.
	 */
	EEngineFamily Engines = EEngineFamily::Classic;
	/** Piper voices by name (speaker ids in this order); empty means DefaultTtsVoice alone. */
	std::vector<std::string> TtsVoices;
	/** Synthesis requests may save their audio only inside this folder; empty means never. */
	std::filesystem::path SaveFolder;

	size_t MaxBodyBytes = 16 * 1024 * 1024;
	size_t MaxMessageBytes = 1024 * 1024;
	/** Longest audio of one recognition or classification request. */
	double MaxAudioSeconds = 60.0;
	/** Longest audio of one streaming recognition session. */
	double MaxStreamSeconds = 600.0;
	/** Longest text of one synthesis or punctuation request, in bytes of UTF-8. */
	size_t MaxTextBytes = 4096;
	/** Longest audio one synthesis request may produce. */
	double MaxSynthesisSeconds = 60.0;
	int MaxConnections = 256;
	/**
	 * Connections one peer address (an IPv6 /64) is served on at once; those beyond are told the
	 * server is busy. Behind a proxy every connection comes from the proxy: set it to MaxConnections
	 * there, and limit clients at the proxy.
	 */
	int MaxConnectionsPerPeer = 64;
	/** WebSocket sessions open at once. */
	int MaxSessions = 64;
	/**
	 * WebSocket sessions one peer address may hold at once, so that one client cannot take every
	 * session place; every client behind one proxy shares its address.
	 */
	int MaxSessionsPerPeer = 16;
	/** A WebSocket session that has not sent "start" this long after its handshake is ended. */
	std::chrono::milliseconds StartTimeout = std::chrono::seconds(5);

	/** A recognition stream whose audio falls this far behind the clock is ended. */
	std::chrono::milliseconds StreamStallTimeout = std::chrono::seconds(10);
	/** The head of a request must arrive within this time, so that slow clients cannot hold connection slots. */
	std::chrono::milliseconds HeadTimeout = std::chrono::seconds(5);
	/** Connections beyond MaxConnections that are still read, to be told the server is busy. */
	int MaxRefusals = 64;

	/** A connection that sends nothing for this long is closed. */
	std::chrono::milliseconds IdleTimeout = std::chrono::seconds(30);
	/**
	 * A request body must come at least this fast on average, after the head timeout to get going,
	 * or it is answered 408 and the connection closed, so that slow bodies cannot hold the slots.
	 */
	size_t MinBodyBytesPerSecond = 4096;
	/** Limit for reading one request and for writing one piece of an answer. */
	std::chrono::milliseconds TransferTimeout = std::chrono::seconds(30);

	/**
	 * On a graceful stop, how long requests in flight and sessions may run on to their end; the
	 * sessions still open then are closed with 1001 going away.
	 */
	std::chrono::milliseconds DrainTimeout = std::chrono::seconds(10);

	/**
	 * Where log lines go, each as it is written, on the thread that writes it; empty means standard
	 * error, through a queue that one thread of the log writes out, so that a slow standard error
	 * never holds up a connection.
	 */
	FLogSink Log;
	ELogLevel LogLevel = ELogLevel::Info;
	ELogFormat LogFormat = ELogFormat::Text;
};
} // namespace VocalithServer
