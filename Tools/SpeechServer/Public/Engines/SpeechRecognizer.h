#pragma once

#include "RequestWork.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/**
 * Incremental recognition of one stream of 16-bit mono audio at the recognizer's rate.
 * Not thread-safe: one caller at a time.
 */
class IRecognitionStream
{
public:
	virtual ~IRecognitionStream() = default;

	virtual void AcceptAudio(std::span<const int16_t> Samples) = 0;

	/** The best hypothesis for the audio so far. */
	virtual std::string GetPartialText() = 0;

	/** Ends the utterance and returns its final text; the stream may then start a new one. */
	virtual std::string Finish() = 0;
};

/**
 * A speech-to-text engine. Engines are expensive, so work waits for one and its callbacks
 * run on the worker executor the recognizer was built with, never on the caller's thread.
 */
/** What one whole-utterance recognition gave: its text, or why there is none. */
struct FRecognitionResult
{
	std::optional<std::string> Text;
	/** Without text: no engine came free in time (the server is busy), rather than the engine failing. */
	bool bBusy = false;
};

/** What an operator sees of a recognizer: its decoders, and why it cannot serve, if so. */
struct FRecognizerHealth
{
	int DecodersInUse = 0;
	int DecodersIdle = 0;
	/** Empty while decoders can be made. */
	std::string Fault;
};

class ISpeechRecognizer
{
public:
	using FStreamHandler = std::function<void(std::unique_ptr<IRecognitionStream> Stream)>;
	using FTextHandler = std::function<void(FRecognitionResult Result)>;

	virtual ~ISpeechRecognizer() = default;

	virtual int GetSampleRate() const = 0;

	/** Safe from any thread. An engine without decoders of its own reports none. */
	virtual FRecognizerHealth GetHealth() const { return {}; }

	/** Hands a fresh stream to OnStream once an engine is free; null when none could be made. */
	virtual void OpenStream(FStreamHandler OnStream) = 0;

	/** Recognizes one whole utterance; OnText receives no text when the engine failed or none came free in time. */
	virtual void Recognize(std::vector<int16_t> Samples, FTextHandler OnText) = 0;

	/** As below, for work that no request follows. */
	void RecognizeInLanguage(std::vector<int16_t> Samples, std::string_view Language, FTextHandler OnText)
	{
		RecognizeInLanguage(std::move(Samples), Language, std::move(OnText), nullptr);
	}

	/**
	 * As Recognize, for speech in the language a request names ("zh_cn", "en_us"...); an engine
	 * that knows one language only recognizes it as Recognize does. Work, when given, is begun once
	 * the engine takes the audio; cancelled, it is not decoded, or its decode stops at the next
	 * piece, and OnText gets no text.
	 */
	virtual void RecognizeInLanguage(std::vector<int16_t> Samples, std::string_view Language, FTextHandler OnText, std::shared_ptr<FRequestWork> Work)
	{
		(void)Language;
		if (IsCancelled(Work))
		{
			OnText({});
			return;
		}
		BeginWork(Work);
		Recognize(std::move(Samples), std::move(OnText));
	}
};
} // namespace VocalithServer
