#include "SpeechApi.h"

#include "AudioFileSaver.h"
#include "AudioResampler.h"
#include "Base64.h"
#include "RequestFields.h"
#include "ScriptRuns.h"
#include "TextNormalizer.h"
#include "TextSentences.h"
#include "WavCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VocalithServer
{
namespace
{
constexpr int MinPcmRate = 1000;
constexpr int MaxPcmRate = 384000;
// Below a quarter of the voice's pace a few words take minutes and Flite's buffers grow with them.
constexpr double MinSynthesisSpeed = 0.25;
constexpr double MaxSynthesisSpeed = 3.0;
// The least speech one spoken character gives at speed 1: "the the the" by the Piper voice measured
// 0.026 s and a run of one letter 0.030 (Flite's fastest voice 0.034); prose gives 0.06 to 0.08 and
// digits 0.3 to 0.6. Texts estimated past the limit from it would pass it for certain, and are
// refused before a worker spends time and memory on them.
constexpr double LeastSecondsPerSpokenCharacter = 0.02;

/**
 * How much longer than at speed 1 speech at Speed is at least. Flite stretches by 1 / Speed; the
 * Piper voice by about the square root of that when slower, and not at all when faster.
 */
double LeastStretchAtSpeed(double Speed)
{
	return Speed < 1.0 ? 1.0 / std::sqrt(Speed) : 1.0 / Speed;
}

std::string FormatNumber(double Seconds)
{
	char Buffer[32];
	std::snprintf(Buffer, sizeof(Buffer), "%g", Seconds);
	return Buffer;
}

std::optional<std::string> CheckText(std::string_view Text, size_t MaxBytes)
{
	if (TrimWhitespace(Text).empty())
	{
		return "invalid text, the text is empty.";
	}
	if (Text.size() > MaxBytes)
	{
		return "invalid text, longer than " + std::to_string(MaxBytes) + " bytes.";
	}
	return std::nullopt;
}

/** Base64 audio of a request as mono samples at its own rate; raw PCM needs its rate from the request. */
std::optional<std::string> DecodeRequestAudio(std::string_view Base64, bool bRawPcm, int64_t PcmRate, double MaxSeconds, FMonoAudio& OutAudio)
{
	std::vector<uint8_t> Bytes;
	if (!VocalithWire::DecodeBase64(Base64, Bytes))
	{
		return "invalid audio, the Base64 text is malformed.";
	}
	if (LooksLikeWav(Bytes))
	{
		std::string Error;
		if (!ReadWav(Bytes, OutAudio, Error))
		{
			return "invalid audio, " + Error + ".";
		}
	}
	else if (bRawPcm)
	{
		if (PcmRate < MinPcmRate || PcmRate > MaxPcmRate)
		{
			return "invalid sample_rate value, the value should be between " + std::to_string(MinPcmRate) + " and " + std::to_string(MaxPcmRate) + ".";
		}
		OutAudio.SampleRate = static_cast<int>(PcmRate);
		OutAudio.Samples = FromPcm16(Pcm16FromBytes(Bytes));
	}
	else
	{
		return "invalid audio, the data is not a WAV file; send \"audio_format\": \"pcm\" for raw 16-bit samples.";
	}
	if (OutAudio.GetDurationSeconds() > MaxSeconds)
	{
		return "invalid audio, longer than " + FormatNumber(MaxSeconds) + " seconds.";
	}
	return std::nullopt;
}

bool IsRawPcmFormat(std::string_view Format)
{
	return Format == "pcm" || Format == "raw" || Format == "PCM" || Format == "RAW";
}

std::string ListSpeakers(const std::vector<FVoiceInfo>& Voices)
{
	std::string List;
	for (const FVoiceInfo& Voice : Voices)
	{
		List += (List.empty() ? "" : ", ") + std::to_string(Voice.SpeakerId);
	}
	return List;
}
} // namespace

FSpeechApi::FSpeechApi(FSpeechEngines& InEngines, const FSpeechServerOptions& InOptions)
	: Engines(InEngines), Options(InOptions)
{
}

void FSpeechApi::Recognize(std::string RequestId, std::string_view Body, FAnswerHandler OnAnswer, std::shared_ptr<FRequestWork> Work) const
{
	FRequestFields Fields(Body);
	const std::string Audio = Fields.RequiredString("audio");
	const std::string AudioFormat = Fields.RequiredString("audio_format");
	const int64_t SampleRate = Fields.RequiredInteger("sample_rate");
	const std::string Language = Fields.RequiredString("lang");
	const bool bPunctuate = Fields.OptionalBool("punc", false);
	if (Fields.HasErrors())
	{
		OnAnswer(Fields.MakeErrorAnswer());
		return;
	}
	FMonoAudio Decoded;
	if (const std::optional<std::string> Error = DecodeRequestAudio(Audio, IsRawPcmFormat(AudioFormat), SampleRate, Options.MaxAudioSeconds, Decoded))
	{
		OnAnswer(MakeErrorAnswer(EServerCode::ParamError, *Error, RequestId));
		return;
	}
	std::vector<int16_t> Samples = ToPcm16(ResampleAudio(Decoded.Samples, Decoded.SampleRate, Engines.Recognizer->GetSampleRate()));
	const ITextPunctuator* Punctuator = bPunctuate ? Engines.Punctuator.get() : nullptr;
	Engines.Recognizer->RecognizeInLanguage(
		std::move(Samples), Language, [RequestId = std::move(RequestId), Punctuator, OnAnswer = std::move(OnAnswer), WaitLimit = Options.RecognitionWaitTimeout, Work](FRecognitionResult Result)
		{
			if (IsCancelled(Work))
			{
				OnAnswer(MakeErrorAnswer(EServerCode::InternalError, "asr infer stopped.", RequestId));
				return;
			}
			if (Result.bBusy)
			{
				const std::string Busy = "server busy: no recognition engine came free within " + FormatNumber(std::chrono::duration<double>(WaitLimit).count()) + " s, try again later";
				OnAnswer(MakeErrorAnswer(EServerCode::InternalError, Busy, RequestId));
				return;
			}
			if (!Result.Text)
			{
				OnAnswer(MakeErrorAnswer(EServerCode::InternalError, "asr infer failed.", RequestId));
				return;
			}
			const std::string& Text = *Result.Text;
			const std::string Transcription = Punctuator != nullptr ? Punctuator->Restore(Text) : Text;
			OnAnswer(MakeSuccessAnswer("success", RequestId, [&](VocalithWire::FJsonWriter& Writer)
				{
					Writer.Key("transcription").String(Transcription);
				}));
		},
		std::move(Work));
}

std::optional<std::string> FSpeechApi::PrepareSynthesis(std::string_view Text, int64_t SpeakerId, double Speed, std::string& OutSpeakable) const
{
	if (std::optional<std::string> Error = CheckText(Text, Options.MaxTextBytes))
	{
		return Error;
	}
	// Characters the normaliser drops (zero-width spaces, byte order marks, DEL) belong to no script.
	OutSpeakable = NormalizeForSpeech(Text);
	if (const std::string Script = FindUnspokenScript(OutSpeakable); !Script.empty())
	{
		return "invalid text, no voice of this server speaks its " + Script + " characters; English and Mandarin Chinese are spoken.";
	}
	const size_t SpokenCharacters = CountSpokenCharacters(OutSpeakable);
	if (SpokenCharacters == 0)
	{
		return "invalid text, nothing in it can be spoken.";
	}
	const std::vector<FVoiceInfo>& Voices = Engines.Synthesizer->GetVoices();
	const bool bKnownSpeaker = std::any_of(Voices.begin(), Voices.end(), [SpeakerId](const FVoiceInfo& Voice)
		{
			return Voice.SpeakerId == SpeakerId;
		});
	if (!bKnownSpeaker)
	{
		return "invalid spk_id value, the choice of value is " + ListSpeakers(Voices) + ".";
	}
	if (static_cast<double>(SpokenCharacters) * LeastSecondsPerSpokenCharacter * LeastStretchAtSpeed(Speed) > Options.MaxSynthesisSeconds)
	{
		return MakeTooLongProblem();
	}
	return std::nullopt;
}

FApiAnswer FSpeechApi::Synthesize(std::string_view RequestId, std::string_view Body, const std::shared_ptr<FRequestWork>& Work) const
{
	FRequestFields Fields(Body);
	const std::string Text = Fields.RequiredString("text");
	const int64_t SpeakerId = Fields.OptionalInteger("spk_id", 0);
	const double Speed = Fields.OptionalNumber("speed", 1.0);
	const double Volume = Fields.OptionalNumber("volume", 1.0);
	const int64_t SampleRate = Fields.OptionalInteger("sample_rate", 0);
	const std::optional<std::string> SavePath = Fields.OptionalNullableString("save_path");
	if (Fields.HasErrors())
	{
		return Fields.MakeErrorAnswer();
	}
	// The order of these checks and their texts are those of deployed servers.
	if (!(Speed >= MinSynthesisSpeed && Speed <= MaxSynthesisSpeed))
	{
		return MakeErrorAnswer(EServerCode::ParamError, "invalid speed value, the value should be between " + FormatNumber(MinSynthesisSpeed) + " and " + FormatNumber(MaxSynthesisSpeed) + ".", RequestId);
	}
	if (!(Volume > 0.0 && Volume <= 3.0))
	{
		return MakeErrorAnswer(EServerCode::ParamError, "invalid volume value, the value should be between 0 and 3.", RequestId);
	}
	if (SampleRate != 0 && SampleRate != 8000 && SampleRate != 16000)
	{
		return MakeErrorAnswer(EServerCode::ParamError, "invalid sample_rate value, the choice of value is 0, 8000, 16000.", RequestId);
	}
	if (SavePath && !(SavePath->ends_with("wav") || SavePath->ends_with("pcm")))
	{
		return MakeErrorAnswer(EServerCode::ParamError, "invalid save_path, saved audio formats support pcm and wav", RequestId);
	}
	std::string Speakable;
	if (const std::optional<std::string> Error = PrepareSynthesis(Text, SpeakerId, Speed, Speakable))
	{
		return MakeErrorAnswer(EServerCode::ParamError, *Error, RequestId);
	}
	const FVoiceInfo& Voice = *Engines.Synthesizer->FindVoice(static_cast<int>(SpeakerId));
	std::vector<float> Audio;
	const std::optional<FSynthesisProblem> Problem = SynthesizeBounded(Speakable, FSynthesisSettings{Voice.SpeakerId, Speed, std::string(RequestId)}, [&Audio, Volume, &Work](std::span<const int16_t> Piece)
		{
			for (const int16_t Sample : Piece)
			{
				Audio.push_back(static_cast<float>(Sample * Volume / 32768.0));
			}
			return !IsCancelled(Work);
		});
	if (Problem)
	{
		FApiAnswer Failure = MakeErrorAnswer(Problem->Code, Problem->Description, RequestId);
		Failure.Note = Problem->Note;
		return Failure;
	}
	// 0, or a rate above the voice's own, means the voice's own rate.
	const int OutputRate = SampleRate == 0 || SampleRate >= Voice.SampleRate ? Voice.SampleRate : static_cast<int>(SampleRate);
	const std::vector<int16_t> Samples = ToPcm16(ResampleAudio(Audio, Voice.SampleRate, OutputRate));
	std::optional<std::string> SavedName;
	if (SavePath && !Options.SaveFolder.empty())
	{
		std::string FileName;
		std::string Error;
		if (!SaveAudioFile(Options.SaveFolder, *SavePath, Samples, OutputRate, FileName, Error))
		{
			return MakeErrorAnswer(EServerCode::InternalError, "invalid save_path, " + Error + ".", RequestId);
		}
		SavedName = FileName;
	}
	const std::string AudioBase64 = VocalithWire::EncodeBase64(WriteWav(Samples, OutputRate));
	const double Duration = static_cast<double>(Samples.size()) / OutputRate;
	FApiAnswer Answer = MakeSuccessAnswer("success.", RequestId, [&](VocalithWire::FJsonWriter& Writer)
		{
			Writer.Key("lang").String("en");
			Writer.Key("spk_id").Integer(SpeakerId);
			Writer.Key("speed").Double(Speed);
			Writer.Key("volume").Double(Volume);
			Writer.Key("sample_rate").Integer(OutputRate);
			Writer.Key("duration").Double(Duration);
			Writer.Key("save_path");
			if (SavedName)
			{
				Writer.String(*SavedName);
			}
			else
			{
				Writer.Null();
			}
			Writer.Key("audio").String(AudioBase64);
		});
	if (SavePath && !SavedName)
	{
		Answer.Note = "save_path ignored: no save folder";
	}
	return Answer;
}

FApiAnswer FSpeechApi::Classify(std::string_view RequestId, std::string_view Body) const
{
	FRequestFields Fields(Body);
	const std::string Audio = Fields.RequiredString("audio");
	const int64_t TopK = Fields.OptionalInteger("topk", 1);
	if (Fields.HasErrors())
	{
		return Fields.MakeErrorAnswer();
	}
	const int64_t ClassCount = static_cast<int64_t>(Engines.Classifier->GetClassNames().size());
	if (TopK < 1 || TopK > ClassCount)
	{
		return MakeErrorAnswer(EServerCode::ParamError, "invalid topk value, the value should be between 1 and " + std::to_string(ClassCount) + ".", RequestId);
	}
	FMonoAudio Decoded;
	if (const std::optional<std::string> Error = DecodeRequestAudio(Audio, false, 0, Options.MaxAudioSeconds, Decoded))
	{
		return MakeErrorAnswer(EServerCode::ParamError, *Error, RequestId);
	}
	const std::vector<FSoundClassScore> Scores = Engines.Classifier->Classify(Decoded);
	return MakeSuccessAnswer("success", RequestId, [&](VocalithWire::FJsonWriter& Writer)
		{
			Writer.Key("topk").Integer(TopK);
			Writer.Key("results").BeginArray();
			for (int64_t Index = 0; Index < TopK; ++Index)
			{
				Writer.BeginObject();
				Writer.Key("class_name").String(Scores[Index].ClassName);
				Writer.Key("prob").Double(Scores[Index].Probability);
				Writer.EndObject();
			}
			Writer.EndArray();
		});
}

FApiAnswer FSpeechApi::Punctuate(std::string_view RequestId, std::string_view Body) const
{
	FRequestFields Fields(Body);
	const std::string Text = Fields.RequiredString("text");
	if (Fields.HasErrors())
	{
		return Fields.MakeErrorAnswer();
	}
	if (const std::optional<std::string> Error = CheckText(Text, Options.MaxTextBytes))
	{
		return MakeErrorAnswer(EServerCode::ParamError, *Error, RequestId);
	}
	const std::string Punctuated = Engines.Punctuator->Restore(Text);
	return MakeSuccessAnswer("success", RequestId, [&](VocalithWire::FJsonWriter& Writer)
		{
			Writer.Key("punc_text").String(Punctuated);
		});
}

std::optional<FApiAnswer> FSpeechApi::ReadSynthesisStream(std::string_view RequestId, std::string_view Body, FSynthesisStreamRequest& OutRequest) const
{
	FRequestFields Fields(Body);
	OutRequest.Text = Fields.RequiredString("text");
	const int64_t SpeakerId = Fields.OptionalInteger("spk_id", 0);
	if (Fields.HasErrors())
	{
		return Fields.MakeErrorAnswer();
	}
	std::string Speakable;
	if (const std::optional<std::string> Error = PrepareSynthesis(OutRequest.Text, SpeakerId, 1.0, Speakable))
	{
		return MakeErrorAnswer(EServerCode::ParamError, *Error, RequestId);
	}
	OutRequest.Text = std::move(Speakable);
	OutRequest.SpeakerId = static_cast<int>(SpeakerId);
	return std::nullopt;
}

std::optional<FSynthesisProblem> FSpeechApi::SynthesizeBounded(std::string_view Speakable, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) const
{
	const FVoiceInfo* Voice = Engines.Synthesizer->FindVoice(Settings.SpeakerId);
	const double MaxSamples = Options.MaxSynthesisSeconds * (Voice != nullptr ? Voice->SampleRate : 16000);
	size_t Samples = 0;
	bool bTooLong = false;
	const ESynthesisResult Result = Engines.Synthesizer->Synthesize(Speakable, Settings, [&](std::span<const int16_t> Piece)
		{
			Samples += Piece.size();
			if (static_cast<double>(Samples) > MaxSamples)
			{
				bTooLong = true;
				return false;
			}
			return OnAudio(Piece);
		});
	if (bTooLong)
	{
		return FSynthesisProblem{EServerCode::ParamError, MakeTooLongProblem(), "audio limit reached"};
	}
	switch (Result)
	{
		case ESynthesisResult::Finished:
			return std::nullopt;
		case ESynthesisResult::Stopped:
			return FSynthesisProblem{EServerCode::InternalError, "tts infer stopped.", "stopped by the connection"};
		case ESynthesisResult::EngineLost:
			return FSynthesisProblem{EServerCode::InternalError, "tts infer failed, the synthesis engine stopped.", "synthesis worker died, replaced"};
		case ESynthesisResult::TimedOut:
			return FSynthesisProblem{EServerCode::InternalError, "tts infer failed, the synthesis took too long.", "synthesis deadline passed, worker replaced"};
		case ESynthesisResult::Failed:
			break;
	}
	return FSynthesisProblem{EServerCode::InternalError, "tts infer failed.", "engine failed"};
}

std::string FSpeechApi::MakeTooLongProblem() const
{
	return "invalid text, its speech would be longer than " + FormatNumber(Options.MaxSynthesisSeconds) + " seconds.";
}

int FSpeechApi::GetStreamingSampleRate() const
{
	// Every voice of the table speaks at the same rate, so the first one tells it.
	const std::vector<FVoiceInfo>& Voices = Engines.Synthesizer->GetVoices();
	return Voices.empty() ? 16000 : Voices.front().SampleRate;
}
} // namespace VocalithServer
