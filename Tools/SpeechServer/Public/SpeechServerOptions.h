#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace VocalithServer
{
/** Receives one finished log line (no line break). Called from any thread, one line at a time. */
using FLogSink = std::function<void(std::string_view Line)>;

/** Everything a vocalith-server instance can be told; the defaults are safe on a shared machine. */
struct FSpeechServerOptions
{
	std::string Host = "127.0.0.1";
	/** 0 picks a free port; FSpeechServer::GetPort tells which. */
	uint16_t Port = 8000;
	int IoThreads = 2;
	/** Threads for speech work; 0 means one per core, between 2 and 8. */
	int SpeechThreads = 0;
	/** Recognition decoders kept at most; streams and requests beyond this wait for one. */
	int MaxDecoders = 8;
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
	/** WebSocket sessions open at once. */
	int MaxSessions = 64;

	/** A connection that sends nothing for this long is closed. */
	std::chrono::milliseconds IdleTimeout = std::chrono::seconds(30);
	/** Limit for reading one request and for writing one piece of an answer. */
	std::chrono::milliseconds TransferTimeout = std::chrono::seconds(30);

	/** Where log lines go; empty means standard error. */
	FLogSink Log;
};
} // namespace VocalithServer
