#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace VocalithWire
{
/** The body of POST /paddlespeech/asr. */
struct FRecognitionRequest
{
	/** A whole audio file, or raw 16-bit little-endian samples with Format "pcm"; sent as Base64. */
	std::span<const uint8_t> Audio;
	std::string_view Format = "wav";
	int SampleRate = 16000;
	std::string_view Lang = "en_us";
	/** Left out of the body when unset. */
	std::optional<bool> bPunctuate = std::nullopt;
};

/** {"audio":...,"audio_format":...,"sample_rate":...,"lang":...[,"punc":...]} */
std::string MakeRecognitionRequest(const FRecognitionRequest& InRequest);

/**
 * The body of POST /paddlespeech/tts and /paddlespeech/tts/streaming, and the text message of a
 * streaming synthesis session. Fields that are unset are left out, so the server's defaults apply.
 */
struct FSynthesisRequest
{
	std::string_view Text;
	std::optional<int> SpeakerId = 0;
	std::optional<double> Speed = std::nullopt;
	std::optional<double> Volume = std::nullopt;
	std::optional<int> SampleRate = std::nullopt;
	/** A file on the server. */
	std::optional<std::string_view> SavePath = std::nullopt;
};

/** {"text":...[,"spk_id":...][,"speed":...][,"volume":...][,"sample_rate":...][,"save_path":...]} */
std::string MakeSynthesisRequest(const FSynthesisRequest& InRequest);

/** The body of POST /paddlespeech/cls: {"audio":<Base64 of InWav>,"topk":InTopK}. */
std::string MakeClassificationRequest(std::span<const uint8_t> InWav, int InTopK);

/** The body of POST /paddlespeech/text: {"text":InText}. */
std::string MakePunctuationRequest(std::string_view InText);

/** The text messages that start and end a session of /paddlespeech/asr/streaming: {"name":InName,"signal":...,"nbest":1}. */
std::string MakeRecognitionStreamStart(std::string_view InName);
std::string MakeRecognitionStreamEnd(std::string_view InName);

/** The text message that starts a session of /paddlespeech/tts/streaming: {"task":"tts","signal":"start"}. */
std::string MakeSynthesisStreamStart();

/** {"task":"tts","signal":"end"}, with "session" when InSession is not empty. */
std::string MakeSynthesisStreamEnd(std::string_view InSession = {});
} // namespace VocalithWire
