#include "SpeechAnswers.h"

#include "Base64.h"
#include "JsonDocument.h"

#include <utility>

namespace VocalithWire
{
namespace
{
/**
 * A member's path in double quotes. Built by appending: GCC 12 at -O3 takes a literal added to a
 * returned string for an overlapping copy (-Wrestrict).
 */
std::string Quote(std::string_view InPath)
{
	std::string Quoted;
	Quoted.reserve(InPath.size() + 2);
	Quoted.append(1, '"').append(InPath).append(1, '"');
	return Quoted;
}

/** Reads members of one object; the first that is missing or of the wrong type sets the problem. */
class FObjectReader
{
public:
	FObjectReader(const rapidjson::Value& InObject, std::string InPath, std::string& OutProblem)
		: Object(InObject), Path(std::move(InPath)), Problem(OutProblem)
	{
	}

	bool String(std::string_view Key, std::string& OutValue) const
	{
		const rapidjson::Value* Value = Find(Key, "string", &rapidjson::Value::IsString);
		if (Value != nullptr)
		{
			OutValue = StringView(*Value);
		}
		return Value != nullptr;
	}

	bool Integer(std::string_view Key, int& OutValue) const { return Scalar(Key, "integer", &rapidjson::Value::IsInt, OutValue); }
	bool Number(std::string_view Key, double& OutValue) const { return Scalar(Key, "number", &rapidjson::Value::IsNumber, OutValue); }
	bool Bool(std::string_view Key, bool& bOutValue) const { return Scalar(Key, "boolean", &rapidjson::Value::IsBool, bOutValue); }

	/** Base64 text, decoded. */
	bool Bytes(std::string_view Key, std::vector<uint8_t>& OutBytes) const
	{
		std::string Text;
		if (!String(Key, Text))
		{
			return false;
		}
		if (!DecodeBase64(Text, OutBytes))
		{
			Problem = Quote(PathOf(Key)) + " is not Base64";
			return false;
		}
		return true;
	}

	/** A string when the member is there; an absent member leaves OutValue as it was. */
	bool StringIfPresent(std::string_view Key, std::string& OutValue) const
	{
		return !Has(Key) || String(Key, OutValue);
	}

	/** A string, or nothing for null; the member must be there. */
	bool StringOrNull(std::string_view Key, std::optional<std::string>& OutValue) const
	{
		const rapidjson::Value* Value = FindMember(Object, Key);
		if (Value != nullptr && Value->IsNull())
		{
			OutValue.reset();
			return true;
		}
		return String(Key, OutValue.emplace());
	}

	const rapidjson::Value* Member(std::string_view Key, const char* Kind, bool (rapidjson::Value::*IsKind)() const) const
	{
		return Find(Key, Kind, IsKind);
	}

	bool Has(std::string_view Key) const { return FindMember(Object, Key) != nullptr; }

	std::string PathOf(std::string_view Key) const { return Path.empty() ? std::string(Key) : Path + "." + std::string(Key); }

private:
	/** A member of the kind IsKind tells, read by the library's Get of TValue (int, double or bool). */
	template<typename TValue>
	bool Scalar(std::string_view Key, const char* Kind, bool (rapidjson::Value::*IsKind)() const, TValue& OutValue) const
	{
		const rapidjson::Value* Value = Find(Key, Kind, IsKind);
		if (Value != nullptr)
		{
			OutValue = Value->template Get<TValue>();
		}
		return Value != nullptr;
	}

	const rapidjson::Value* Find(std::string_view Key, const char* Kind, bool (rapidjson::Value::*IsKind)() const) const
	{
		const rapidjson::Value* Value = FindMember(Object, Key);
		if (Value == nullptr || !(Value->*IsKind)())
		{
			Problem = std::string("has no ") + Kind + " " + Quote(PathOf(Key));
			return nullptr;
		}
		return Value;
	}

	const rapidjson::Value& Object;
	std::string Path;
	std::string& Problem;
};

bool ParseObject(std::string_view InText, rapidjson::Document& OutDocument, std::string& OutProblem)
{
	std::string Error;
	if (!ParseJson(InText, OutDocument, Error))
	{
		OutProblem = "is not JSON (" + Error + ")";
		return false;
	}
	if (!OutDocument.IsObject())
	{
		OutProblem = "is not a JSON object";
		return false;
	}
	return true;
}

std::optional<FAnswerEnvelope> ReadEnvelopeOf(const rapidjson::Value& InAnswer, std::string& OutProblem)
{
	const FObjectReader Answer(InAnswer, "", OutProblem);
	FAnswerEnvelope Envelope;
	const rapidjson::Value* Message = nullptr;
	if (!Answer.Bool("success", Envelope.bSuccess) || !Answer.Integer("code", Envelope.Code) || (Message = Answer.Member("message", "object", &rapidjson::Value::IsObject)) == nullptr
		|| !FObjectReader(*Message, "message", OutProblem).String("description", Envelope.Description))
	{
		return std::nullopt;
	}
	if (!Answer.StringIfPresent("requestId", Envelope.RequestId))
	{
		return std::nullopt;
	}
	return Envelope;
}

/** A message of a streaming session: ReadMembers(its reader, message) fills it. */
template<typename TMessage, typename TReadMembers>
std::optional<TMessage> ReadMessage(std::string_view InText, std::string& OutProblem, TReadMembers&& ReadMembers)
{
	rapidjson::Document Document;
	TMessage Message;
	if (!ParseObject(InText, Document, OutProblem) || !ReadMembers(FObjectReader(Document, "", OutProblem), Message))
	{
		return std::nullopt;
	}
	return Message;
}

/** The envelope of a successful answer, then ReadResult(result's reader, answer) fills the rest. */
template<typename TAnswer, typename TReadResult>
std::optional<TAnswer> ReadSuccess(std::string_view InBody, std::string& OutProblem, TReadResult&& ReadResult)
{
	rapidjson::Document Document;
	if (!ParseObject(InBody, Document, OutProblem))
	{
		return std::nullopt;
	}
	std::optional<FAnswerEnvelope> Envelope = ReadEnvelopeOf(Document, OutProblem);
	if (!Envelope)
	{
		return std::nullopt;
	}
	if (!Envelope->bSuccess)
	{
		OutProblem = "reports failure: code " + std::to_string(Envelope->Code) + ", " + Envelope->Description;
		return std::nullopt;
	}
	const rapidjson::Value* Result = FObjectReader(Document, "", OutProblem).Member("result", "object", &rapidjson::Value::IsObject);
	if (Result == nullptr)
	{
		return std::nullopt;
	}
	TAnswer Answer;
	Answer.Envelope = std::move(*Envelope);
	if (!ReadResult(FObjectReader(*Result, "result", OutProblem), Answer))
	{
		return std::nullopt;
	}
	return Answer;
}
} // namespace

std::optional<FAnswerEnvelope> ReadAnswerEnvelope(std::string_view InBody, std::string& OutProblem)
{
	rapidjson::Document Document;
	return ParseObject(InBody, Document, OutProblem) ? ReadEnvelopeOf(Document, OutProblem) : std::nullopt;
}

std::optional<FRecognitionAnswer> ReadRecognitionAnswer(std::string_view InBody, std::string& OutProblem)
{
	return ReadSuccess<FRecognitionAnswer>(InBody, OutProblem, [](const FObjectReader& Result, FRecognitionAnswer& OutAnswer)
		{
			return Result.String("transcription", OutAnswer.Transcription);
		});
}

std::optional<FSynthesisAnswer> ReadSynthesisAnswer(std::string_view InBody, std::string& OutProblem)
{
	return ReadSuccess<FSynthesisAnswer>(InBody, OutProblem, [](const FObjectReader& Result, FSynthesisAnswer& OutAnswer)
		{
			return Result.String("lang", OutAnswer.Lang) && Result.Integer("spk_id", OutAnswer.SpeakerId) && Result.Number("speed", OutAnswer.Speed) && Result.Number("volume", OutAnswer.Volume)
		           && Result.Integer("sample_rate", OutAnswer.SampleRate) && Result.Number("duration", OutAnswer.DurationSeconds) && Result.StringOrNull("save_path", OutAnswer.SavePath)
		           && Result.Bytes("audio", OutAnswer.Wav);
		});
}

std::optional<FClassificationAnswer> ReadClassificationAnswer(std::string_view InBody, std::string& OutProblem)
{
	return ReadSuccess<FClassificationAnswer>(InBody, OutProblem, [&OutProblem](const FObjectReader& Result, FClassificationAnswer& OutAnswer)
		{
			const rapidjson::Value* Results = nullptr;
			if (!Result.Integer("topk", OutAnswer.TopK) || (Results = Result.Member("results", "array", &rapidjson::Value::IsArray)) == nullptr)
			{
				return false;
			}
			for (const rapidjson::Value& Entry : Results->GetArray())
			{
				const std::string Path = Result.PathOf("results") + "[" + std::to_string(OutAnswer.Results.size()) + "]";
				if (!Entry.IsObject())
				{
					OutProblem = Quote(Path) + " is not an object";
					return false;
				}
				const FObjectReader Score(Entry, Path, OutProblem);
				FClassScore& Added = OutAnswer.Results.emplace_back();
				if (!Score.String("class_name", Added.ClassName) || !Score.Number("prob", Added.Probability))
				{
					return false;
				}
			}
			return true;
		});
}

std::optional<FPunctuationAnswer> ReadPunctuationAnswer(std::string_view InBody, std::string& OutProblem)
{
	return ReadSuccess<FPunctuationAnswer>(InBody, OutProblem, [](const FObjectReader& Result, FPunctuationAnswer& OutAnswer)
		{
			return Result.String("punc_text", OutAnswer.PunctuatedText);
		});
}

std::optional<std::vector<uint8_t>> ReadStreamedPiece(std::string_view InChunk, std::string& OutProblem)
{
	std::vector<uint8_t> Bytes;
	if (!DecodeBase64(InChunk, Bytes))
	{
		OutProblem = "is not Base64";
		return std::nullopt;
	}
	return Bytes;
}

std::optional<FRecognitionStreamMessage> ReadRecognitionStreamMessage(std::string_view InText, std::string& OutProblem)
{
	return ReadMessage<FRecognitionStreamMessage>(InText, OutProblem, [](const FObjectReader& Reader, FRecognitionStreamMessage& OutMessage)
		{
			return Reader.StringIfPresent("status", OutMessage.Status) && Reader.StringIfPresent("signal", OutMessage.Signal) && Reader.StringIfPresent("message", OutMessage.Message)
		           && (!Reader.Has("result") || Reader.String("result", OutMessage.Result.emplace()));
		});
}

std::optional<FSynthesisStreamMessage> ReadSynthesisStreamMessage(std::string_view InText, std::string& OutProblem)
{
	return ReadMessage<FSynthesisStreamMessage>(InText, OutProblem, [](const FObjectReader& Reader, FSynthesisStreamMessage& OutMessage)
		{
			return Reader.Integer("status", OutMessage.Status) && Reader.StringIfPresent("signal", OutMessage.Signal) && Reader.StringIfPresent("session", OutMessage.Session)
		           && Reader.StringIfPresent("message", OutMessage.Message) && (!Reader.Has("audio") || Reader.Bytes("audio", OutMessage.Audio.emplace()));
		});
}
} // namespace VocalithWire
