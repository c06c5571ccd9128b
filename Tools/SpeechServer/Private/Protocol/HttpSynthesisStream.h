#pragma once

#include <memory>

namespace VocalithServer
{
class FHttpSession;

/**
 * Answers POST /paddlespeech/tts/streaming on Session: a chunked body of Base64 pieces of raw
 * 16-bit PCM, each written as soon as the engine produced it. A synthesis that fails after
 * the headers went out ends the connection without the final chunk, so the client sees a
 * cut-off body rather than a complete one.
 */
void StartHttpSynthesisStream(std::shared_ptr<FHttpSession> Session);
} // namespace VocalithServer
