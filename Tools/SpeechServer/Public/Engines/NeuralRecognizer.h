#pragma once

#include "SpeechRecognizer.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace VocalithServer
{
/** The recognition model used when none is named: the smallest Whisper, English and Mandarin among others. */
inline constexpr std::string_view DefaultAsrModel = "whisper-tiny";

/** Threads a decoding computes with unless told: the cores the real-time sessions' default was measured on. */
inline constexpr int NeuralDecodingThreads = 2;

struct FNeuralRecognizerSettings
{
	/** An installed model's folder: encoder.onnx, decoder.onnx and tokens.txt (vocalith-fetch-asr.py). */
	std::filesystem::path ModelFolder;
	/** Threads one decoding computes with. Decodings take turns, so this is the recognizer's share of the cores. */
	int Threads = NeuralDecodingThreads;
	/**
	 * Silence the encoder hears after the audio, rather than Whisper's whole 30 s window: its cost
	 * follows the frames heard. 3 s decodes read speech as well as 30 s do, once the text is cut
	 * where the decoding loops (CountTokensBeforeRepetition); less than that loses words.
	 */
	double TailPaddingSeconds = 3.0;
	/** A whole-utterance request that waits this long for its turn gets none, and is told the server is busy. */
	std::chrono::milliseconds RequestWaitLimit = std::chrono::seconds(10);
};

/**
 * Whisper through sherpa-onnx, 16 kHz. The model is loaded once and shared by every request and
 * stream; each recognition makes its own runtime stream on it. A request's language ("zh_cn",
 * "en_us") picks the language decoded; any other lets the model tell. Audio without speech (see
 * HasSpeech) gives no text without reaching the model, which would invent some. Streams cut their
 * audio into utterances at pauses and decode the open one again for partial text, at most every
 * half second of new audio. Streams' callbacks run on Workers and whole-utterance requests' on
 * RequestWorkers (either may be the other). Null with OutError when the model does not load.
 */
std::unique_ptr<ISpeechRecognizer> MakeNeuralRecognizer(const FNeuralRecognizerSettings& Settings, boost::asio::any_io_executor Workers, boost::asio::any_io_executor RequestWorkers, std::string& OutError);

/** The Whisper language code for a request's lang: "zh" for zh*, "en" for en*, empty (detect) otherwise. */
std::string GetWhisperLanguage(std::string_view RequestLanguage);
} // namespace VocalithServer
