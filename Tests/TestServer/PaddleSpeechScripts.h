#pragma once

#include "JsonShapes.h"
#include "WebSocketScript.h"
#include "WireJson.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VocalithTest
{
/** Which server's habits a canned streaming exchange follows. */
enum class EServerDialect
{
	/** The interface the plug-in is built against, as the local speech server speaks it. */
	Contract,
	/** What deployed PaddleSpeech servers send, faults included (drops where they crash). */
	Deployed,
};

/** A streaming recognition session at /paddlespeech/asr/streaming. */
struct FRecognitionExchange
{
	EServerDialect Dialect = EServerDialect::Contract;
	/** Deployed servers write either style, depending on their Starlette version. */
	EJsonStyle Style = EJsonStyle::Compact;
	/** "result" of the answer to the Nth binary frame; past the end the last one repeats, none means "". The contract leaves empty ones out. */
	std::vector<std::string> Partials;
	/** "result" of the deployed "finished" (the contract's is always empty). */
	std::string FinalText;
	/** "times" of the deployed "finished"; absent when not given. */
	std::optional<std::vector<FWordTime>> Times;
};

/** A streaming synthesis session at /paddlespeech/tts/streaming. */
struct FSynthesisExchange
{
	EServerDialect Dialect = EServerDialect::Contract;
	EJsonStyle Style = EJsonStyle::Compact;
	/** The "session" of "server ready"; empty gives every session a fresh 32-digit one. */
	std::string Session;
	/** Base64 pieces answered to every text, each as {"status":1,"audio":...}, followed by {"status":2,"audio":""}. */
	std::vector<std::string> AudioPieces;
	/** Wait before each piece. */
	std::chrono::milliseconds Pause = std::chrono::milliseconds(0);
	/** Wait before the Nth piece instead of Pause, for the pieces it covers. */
	std::vector<std::chrono::milliseconds> Pauses = {};
	/** Texts refused with {"status":-1,"audio":""} instead of audio, each with its "message" after that when not empty (deployed servers give none). */
	std::map<std::string, std::string> RefusedTexts = {};
};

/** Canned WebSocket scripts of the PaddleSpeech streaming channels. */
namespace PaddleSpeechScript
{
/**
 * "start" → {"status":"ok","signal":"server_ready"}; each binary frame → {"result":...};
 * "end" → "finished". Contract: "finished" with an empty "result", then the client is left to close.
 * Deployed: "finished" with FinalText (and "times"), then a close with 1000; an unknown "signal"
 * gets {"status":"ok","message":"no valid json data"}; text without "signal", audio or "end"
 * before "start", odd-length audio or text that is not JSON drop the link without a close frame.
 */
FWebSocketScript Recognition(FRecognitionExchange Exchange);

/**
 * "start" → {"status":0,"signal":"server ready","session":...}; each {"text":...} → the audio
 * pieces, then status 2; "end" → contract: {"status":0,"signal":"finished","session":...} and
 * the client closes; deployed: "connection will be closed" and a close with 1000. Deployed also
 * answers an unknown "signal" with {"status":0,"signal":"no valid json data"}, and closes with
 * 1000 on a binary frame, text that is not JSON, a text or "end" before "start", or a text
 * without "spk_id".
 */
FWebSocketScript Synthesis(FSynthesisExchange Exchange);
} // namespace PaddleSpeechScript
} // namespace VocalithTest
