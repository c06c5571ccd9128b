#pragma once

#include "RequestWork.h"
#include "ResponseEnvelope.h"
#include "SpeechEngines.h"
#include "SpeechServerOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace VocalithServer
{
/** What a streaming synthesis asks for, once checked: Text is ready for the synthesizer. */
struct FSynthesisStreamRequest
{
	std::string Text;
	int SpeakerId = 0;
};

/** Why a synthesis gave less than all of its audio. */
struct FSynthesisProblem
{
	EServerCode Code = EServerCode::InternalError;
	/** For the client. */
	std::string Description;
	/** For the log: what the engine did. */
	std::string Note;
};

/**
 * The JSON endpoints, without any transport: a request body in, an answer out. Runs on a
 * speech worker thread; engines may block.
 */
class FSpeechApi
{
public:
	using FAnswerHandler = std::function<void(FApiAnswer Answer)>;

	FSpeechApi(FSpeechEngines& InEngines, const FSpeechServerOptions& InOptions);

	/**
	 * /paddlespeech/asr. OnAnswer runs once, on this or another worker thread. Work, when given, is
	 * begun once a decoder takes the audio; cancelled, the audio is not decoded (or no further).
	 */
	void Recognize(std::string RequestId, std::string_view Body, FAnswerHandler OnAnswer, std::shared_ptr<FRequestWork> Work = nullptr) const;

	/** /paddlespeech/tts. Work, when given and cancelled, stops the synthesis after its current piece. */
	FApiAnswer Synthesize(std::string_view RequestId, std::string_view Body, const std::shared_ptr<FRequestWork>& Work = nullptr) const;

	/** /paddlespeech/cls */
	FApiAnswer Classify(std::string_view RequestId, std::string_view Body) const;

	/** /paddlespeech/text */
	FApiAnswer Punctuate(std::string_view RequestId, std::string_view Body) const;

	/** Reads the body of a streaming synthesis; returns the answer to send instead when it is unusable. */
	std::optional<FApiAnswer> ReadSynthesisStream(std::string_view RequestId, std::string_view Body, FSynthesisStreamRequest& OutRequest) const;

	/**
	 * Why Text cannot be synthesized by SpeakerId at Speed (nothing in it is spoken, its speech would
	 * pass the longest a request may have, ...), or nothing when it can; OutSpeakable is then the
	 * text to hand to SynthesizeBounded.
	 */
	std::optional<std::string> PrepareSynthesis(std::string_view Text, int64_t SpeakerId, double Speed, std::string& OutSpeakable) const;

	/**
	 * Synthesizes text from PrepareSynthesis, ending it once the audio grows past the longest a
	 * request may have. Nothing when all of the audio went to OnAudio.
	 */
	std::optional<FSynthesisProblem> SynthesizeBounded(std::string_view Speakable, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) const;

	/** Rate of the audio that streaming synthesis sends. */
	int GetStreamingSampleRate() const;

private:
	std::string MakeTooLongProblem() const;

	FSpeechEngines& Engines;
	const FSpeechServerOptions& Options;
};
} // namespace VocalithServer
