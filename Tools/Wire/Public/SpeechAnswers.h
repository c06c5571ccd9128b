#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithWire
{
/** {"success":...,"code":...,"message":{"description":...}[,"requestId":...]}, shared by every HTTP answer of the speech routes. */
struct FAnswerEnvelope
{
	bool bSuccess = false;
	int Code = 0;
	std::string Description;
	/** Empty when the server sent none (deployed servers send none). */
	std::string RequestId;
};

/**
 * The readers below take an answer's body and give nothing when it is not what it should be;
 * then OutProblem says why in a few words: "is not JSON (...)", "has no string
 * \"result.transcription\"", "\"result.audio\" is not Base64", or, for an answer with
 * "success": false, "reports failure: code 400, <description>".
 */
std::optional<FAnswerEnvelope> ReadAnswerEnvelope(std::string_view InBody, std::string& OutProblem);

/** POST /paddlespeech/asr */
struct FRecognitionAnswer
{
	FAnswerEnvelope Envelope;
	std::string Transcription;
};
std::optional<FRecognitionAnswer> ReadRecognitionAnswer(std::string_view InBody, std::string& OutProblem);

/** POST /paddlespeech/tts */
struct FSynthesisAnswer
{
	FAnswerEnvelope Envelope;
	std::string Lang;
	int SpeakerId = 0;
	double Speed = 0.0;
	double Volume = 0.0;
	int SampleRate = 0;
	double DurationSeconds = 0.0;
	/** Nothing when the server saved no file ("save_path": null). */
	std::optional<std::string> SavePath;
	/** The WAV file, decoded from Base64. */
	std::vector<uint8_t> Wav;
};
std::optional<FSynthesisAnswer> ReadSynthesisAnswer(std::string_view InBody, std::string& OutProblem);

struct FClassScore
{
	std::string ClassName;
	double Probability = 0.0;
};

/** POST /paddlespeech/cls */
struct FClassificationAnswer
{
	FAnswerEnvelope Envelope;
	int TopK = 0;
	/** In the order sent, which is by falling probability. */
	std::vector<FClassScore> Results;
};
std::optional<FClassificationAnswer> ReadClassificationAnswer(std::string_view InBody, std::string& OutProblem);

/** POST /paddlespeech/text */
struct FPunctuationAnswer
{
	FAnswerEnvelope Envelope;
	std::string PunctuatedText;
};
std::optional<FPunctuationAnswer> ReadPunctuationAnswer(std::string_view InBody, std::string& OutProblem);

/** One chunk of POST /paddlespeech/tts/streaming: Base64 of raw 16-bit samples. Nothing, with OutProblem, when it is not Base64. */
std::optional<std::vector<uint8_t>> ReadStreamedPiece(std::string_view InChunk, std::string& OutProblem);

/**
 * A message of a /paddlespeech/asr/streaming session: the ready reply
 * ({"status":"ok","signal":"server_ready"}), a partial ({"result":...}), the final
 * ({"status":"ok","signal":"finished","result":...}) or an error (status "error" with a message).
 * Members that are absent are left empty; nothing, with OutProblem, when the text is not a JSON
 * object or a member has the wrong type.
 */
struct FRecognitionStreamMessage
{
	std::string Status;
	std::string Signal;
	std::optional<std::string> Result;
	std::string Message;
};
std::optional<FRecognitionStreamMessage> ReadRecognitionStreamMessage(std::string_view InText, std::string& OutProblem);

/**
 * A message of a /paddlespeech/tts/streaming session: status 0 with a signal ("server ready" with
 * the session, ...), 1 with a piece of audio, 2 at the end of a text, -1 with a message when the
 * text failed. "status" must be an integer; other absent members are left empty.
 */
struct FSynthesisStreamMessage
{
	int Status = 0;
	std::string Signal;
	std::string Session;
	/** Raw 16-bit samples, decoded from Base64; nothing when the message has no "audio". */
	std::optional<std::vector<uint8_t>> Audio;
	std::string Message;
};
std::optional<FSynthesisStreamMessage> ReadSynthesisStreamMessage(std::string_view InText, std::string& OutProblem);
} // namespace VocalithWire
