#pragma once

#include "WireJson.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VocalithTest
{
/** One entry of the "times" array of a deployed server's final recognition message. */
struct FWordTime
{
	std::string Word;
	double Begin = 0.0;
	double End = 0.0;
};

/** Parameters echoed in a synthesis answer's "result", in the server's key order. */
struct FSynthesisResult
{
	std::string Lang = "zh";
	int SpkId = 0;
	double Speed = 1.0;
	double Volume = 1.0;
	int SampleRate = 24000;
	double Duration = 0.0;
	/** Base64 of the whole WAV file. */
	std::string Audio;
};

/**
 * Bodies and messages shaped as PaddleSpeech servers write them, key for key. Success bodies
 * come compact (FastAPI); error envelopes come spaced (json.dumps) as deployed servers send them.
 */
namespace JsonShapes
{
/** {"success":...,"code":Code,"message":{"description":...},"result":...}; "success" is Code == 200, no "result" when absent. */
std::string Envelope(int Code, const std::string& Description, const std::optional<FWireJson>& Result, EJsonStyle Style = EJsonStyle::Compact);

/** The error envelope of failed_response, always spaced: {"success": false, "code": 509, ...}; an empty Description takes the code's default text. */
std::string Failure(int Code, const std::string& Description = {});

/** The default description deployed servers give for an envelope code ("Unknown error occurred." for 509). */
std::string DefaultDescription(int Code);

std::string RecognitionSuccess(const std::string& Transcription, EJsonStyle Style = EJsonStyle::Compact);
/** Includes "save_path": null between "duration" and "audio", as deployed servers send it. */
std::string SynthesisSuccess(const FSynthesisResult& Result, EJsonStyle Style = EJsonStyle::Compact);
std::string ClassificationSuccess(int TopK, const std::vector<std::pair<std::string, double>>& Results, EJsonStyle Style = EJsonStyle::Compact);
std::string TextSuccess(const std::string& PuncText, EJsonStyle Style = EJsonStyle::Compact);
/** {"sample_rate":24000} of GET /paddlespeech/tts/streaming/samplerate. */
std::string SampleRate(int Rate);

/** FastAPI's {"detail":"Not Found"}, {"detail":"Method Not Allowed"}. */
std::string Detail(const std::string& Text);
/** FastAPI's 422 body for a missing body field (pydantic v1 wording). */
std::string MissingField(const std::string& Field);

/** Recognition channel: {"status":"ok","signal":"server_ready"}. */
std::string RecognitionReady(EJsonStyle Style = EJsonStyle::Compact);
/** Recognition channel: {"result":Text}. */
std::string RecognitionPartial(const std::string& Text, EJsonStyle Style = EJsonStyle::Compact);
/** Recognition channel: {"status":"ok","signal":"finished","result":Text} plus "times" when given. */
std::string RecognitionFinished(const std::string& Text, const std::optional<std::vector<FWordTime>>& Times, EJsonStyle Style = EJsonStyle::Compact);
/** Recognition channel: {"status":"ok","message":"no valid json data"}. */
std::string RecognitionNoValidJson(EJsonStyle Style = EJsonStyle::Compact);

/** Synthesis channel: {"status":0,"signal":"server ready","session":Session}. */
std::string SynthesisReady(const std::string& Session, EJsonStyle Style = EJsonStyle::Compact);
/** Synthesis channel: {"status":Status,"audio":Audio}; 1 = piece, 2 = end of a text, -1 = failure. */
std::string SynthesisAudio(int Status, const std::string& Audio, EJsonStyle Style = EJsonStyle::Compact);
/** Synthesis channel: a refused text, {"status":-1,"audio":""} as deployed servers send it, with "message":Message after it when Message is not empty. */
std::string SynthesisRefusal(const std::string& Message, EJsonStyle Style = EJsonStyle::Compact);
/** Synthesis channel: {"status":0,"signal":Signal,"session":Session}, e.g. "finished" or "connection will be closed". */
std::string SynthesisSignal(const std::string& Signal, const std::string& Session, EJsonStyle Style = EJsonStyle::Compact);
/** Synthesis channel: {"status":0,"signal":"no valid json data"}. */
std::string SynthesisNoValidJson(EJsonStyle Style = EJsonStyle::Compact);

/** A session identifier as uuid1().hex writes it: 32 lowercase hexadecimal digits. */
std::string NewSessionId();
/** Standard Base64 with "=" padding. */
std::string Base64(std::string_view Bytes);
} // namespace JsonShapes
} // namespace VocalithTest
