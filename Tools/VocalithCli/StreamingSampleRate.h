#pragma once

#include "CoreMinimal.h"

#include <string>

class FCliHost;

/** The rate assumed for streamed audio when the server does not say. */
constexpr int32 DefaultStreamingSampleRate = 16000;

/**
 * The sample rate of the raw PCM that streamed synthesis sends, as the server at InBaseURL
 * reports it at /paddlespeech/tts/streaming/samplerate; DefaultStreamingSampleRate when it
 * reports none.
 */
int32 QueryStreamingSampleRate(const FCliHost& InHost, const std::string& InBaseURL);
