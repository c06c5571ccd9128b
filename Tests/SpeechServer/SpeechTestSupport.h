#pragma once

#include "JsonDocument.h"
#include "HttpClient.h"
#include "SpeechServer.h"
#include "WebSocketClient.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer::Testing
{
using VocalithWire::FHttpReply;
using VocalithWire::FindMember;
using VocalithWire::FWebSocketClient;
using VocalithWire::FWebSocketMessage;
using VocalithWire::ParseJson;
using VocalithWire::SendHttpRequest;
using VocalithWire::SendRawBytes;
using VocalithWire::StringView;

/** A folder of its own for one test, removed afterwards. */
class FTemporaryFolder
{
public:
	FTemporaryFolder();
	~FTemporaryFolder();
	FTemporaryFolder(const FTemporaryFolder&) = delete;
	FTemporaryFolder& operator=(const FTemporaryFolder&) = delete;

	const std::filesystem::path& Get() const { return Path; }

private:
	std::filesystem::path Path;
};

/** Limits of the test server: small enough that abuse stays quick, large enough for real audio. */
FSpeechServerOptions MakeTestOptions();

/** A server on 127.0.0.1 with a free port, stopped when the object goes. Its log lines are kept for the test. */
class FSpeechServerUnderTest
{
public:
	explicit FSpeechServerUnderTest(FSpeechServerOptions Options = MakeTestOptions());
	~FSpeechServerUnderTest();

	uint16_t GetPort() const { return Server->GetPort(); }
	/** Every log line so far, in order. */
	std::vector<std::string> GetLogLines() const;
	/** Log lines so far holding every one of Parts. */
	int CountLogLines(const std::vector<std::string>& Parts) const;
	/** Stops the server gracefully; blocks until it has stopped. */
	void Drain() { Server->Drain(); }
	bool IsDraining() const { return Server->IsDraining(); }
	/** Waits up to Timeout for a log line holding every one of Parts (lines are written once an answer went out). */
	bool WaitForLogLine(const std::vector<std::string>& Parts, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;

	/** One server shared by every test of the program that needs no special settings. */
	static FSpeechServerUnderTest& GetShared();

private:
	struct FLogLines;
	std::shared_ptr<FLogLines> Log;
	std::unique_ptr<FSpeechServer> Server;
};

/** A connection of its own, opened at once, whose request may be written later and answer read later. */
class FRequestInFlight
{
public:
	explicit FRequestInFlight(uint16_t Port);
	/** Sends a JSON POST of Body to Path at once; ExtraHeaders are whole lines ("Connection: close\r\n"). */
	FRequestInFlight(uint16_t Port, std::string_view Path, std::string_view Body, std::string_view ExtraHeaders = {});
	~FRequestInFlight();

	FRequestInFlight(const FRequestInFlight&) = delete;
	FRequestInFlight& operator=(const FRequestInFlight&) = delete;

	void Send(const std::string& Request);
	bool IsSent() const { return bConnected; }

	/** Everything the server sent until it closed, or until a minute without a byte. */
	std::string ReadAnswer();

	/** Closes the connection at once, as a client that gives up waiting does. */
	void Close();

private:
	int Socket;
	bool bConnected = false;
};

/** Parses a JSON text, failing the current test when it is not JSON. */
rapidjson::Document ParseOrFail(std::string_view Text);

/** The keys of an object in document order. */
std::vector<std::string> KeysOf(const rapidjson::Value& Object);

/** POST with a JSON body to the shared server. */
FHttpReply PostJson(std::string_view Path, std::string_view Body);

/** Speech synthesized by the shared server through /paddlespeech/tts: 16 kHz samples. */
std::vector<int16_t> SynthesizeSpeech(std::string_view Text, int SpeakerId = 0);

/** Speech synthesized by the server on Port through /paddlespeech/tts: 16 kHz samples. */
std::vector<int16_t> SynthesizeSpeechOn(uint16_t Port, std::string_view Text, int SpeakerId = 0);

/** A recognition request body for 16-bit mono WAV audio. */
std::string MakeRecognitionBody(const std::vector<int16_t>& Samples, int SampleRate, bool bPunctuate = false);

/** A classification request body for 16-bit mono WAV audio. */
std::string MakeClassificationBody(const std::vector<int16_t>& Samples, int SampleRate, int TopK);

/** Test signals at 16 kHz. */
std::vector<int16_t> MakeSine(double Frequency, double Seconds, double Amplitude = 0.5, int SampleRate = 16000);
std::vector<int16_t> MakeWhiteNoise(double Seconds, double Amplitude = 0.3);

/** A reading of Debian's pocketsphinx-testdata by its number ("0870"...): a person reading, 16 kHz. Empty when it is not installed. */
std::vector<int16_t> ReadRecording(const std::string& InName);

/**
 * A WAV file built by hand (with an extra chunk before "fmt "), so that the reader is checked
 * against the format rather than against the server's own writer. ClaimedDataBytes is what
 * the data chunk header says, whatever Data holds.
 */
std::vector<uint8_t> MakeWavFile(uint16_t Format, uint16_t Channels, uint32_t Rate, uint16_t Bits, const std::vector<uint8_t>& Data, uint32_t ClaimedDataBytes);

/** Sends audio as the plug-in does: 2720-byte frames (1360 samples), the last one zero-padded. */
std::vector<std::vector<uint8_t>> MakeFrames(const std::vector<int16_t>& Samples);

/** Text of a JSON string member, or empty. */
std::string StringOf(const rapidjson::Value& Object, std::string_view Key);
} // namespace VocalithServer::Testing
