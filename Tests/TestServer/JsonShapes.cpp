#include "JsonShapes.h"

#include <random>

namespace VocalithTest
{
namespace JsonShapes
{
std::string DefaultDescription(int Code)
{
	switch (Code)
	{
		case 200:
			return "success.";
		case 400:
			return "Input parameters are not valid.";
		case 404:
			return "Task is not exist.";
		case 500:
			return "Internal error.";
		case 502:
			return "Network exception.";
		default:
			return "Unknown error occurred.";
	}
}

std::string Envelope(int Code, const std::string& Description, const std::optional<FWireJson>& Result, EJsonStyle Style)
{
	FWireJson Body = FWireJson::Object({
		{"success", Code == 200},
		{"code", Code},
		{"message", FWireJson::Object({{"description", Description}})},
	});
	if (Result)
	{
		Body.Set("result", *Result);
	}
	return Body.Write(Style);
}

std::string Failure(int Code, const std::string& Description)
{
	return Envelope(Code, Description.empty() ? DefaultDescription(Code) : Description, std::nullopt, EJsonStyle::Spaced);
}

std::string RecognitionSuccess(const std::string& Transcription, EJsonStyle Style)
{
	return Envelope(200, "success", FWireJson::Object({{"transcription", Transcription}}), Style);
}

std::string SynthesisSuccess(const FSynthesisResult& Result, EJsonStyle Style)
{
	FWireJson Fields;
	Fields.Set("lang", Result.Lang);
	Fields.Set("spk_id", Result.SpkId);
	Fields.Set("speed", Result.Speed);
	Fields.Set("volume", Result.Volume);
	Fields.Set("sample_rate", Result.SampleRate);
	Fields.Set("duration", Result.Duration);
	Fields.Set("save_path", nullptr);
	Fields.Set("audio", Result.Audio);
	return Envelope(200, "success.", Fields, Style);
}

std::string ClassificationSuccess(int TopK, const std::vector<std::pair<std::string, double>>& Results, EJsonStyle Style)
{
	FWireJson Items = FWireJson::Array();
	for (const auto& [ClassName, Probability] : Results)
	{
		Items.Push(FWireJson::Object({{"class_name", ClassName}, {"prob", Probability}}));
	}
	return Envelope(200, "success", FWireJson::Object({{"topk", TopK}, {"results", Items}}), Style);
}

std::string TextSuccess(const std::string& PuncText, EJsonStyle Style)
{
	return Envelope(200, "success", FWireJson::Object({{"punc_text", PuncText}}), Style);
}

std::string SampleRate(int Rate)
{
	return FWireJson::Object({{"sample_rate", Rate}}).Write();
}

std::string Detail(const std::string& Text)
{
	return FWireJson::Object({{"detail", Text}}).Write();
}

std::string MissingField(const std::string& Field)
{
	const FWireJson Error = FWireJson::Object({
		{"loc", FWireJson::Array({"body", Field})},
		{"msg", "field required"},
		{"type", "value_error.missing"},
	});
	return FWireJson::Object({{"detail", FWireJson::Array({Error})}}).Write();
}

std::string RecognitionReady(EJsonStyle Style)
{
	return FWireJson::Object({{"status", "ok"}, {"signal", "server_ready"}}).Write(Style);
}

std::string RecognitionPartial(const std::string& Text, EJsonStyle Style)
{
	return FWireJson::Object({{"result", Text}}).Write(Style);
}

std::string RecognitionFinished(const std::string& Text, const std::optional<std::vector<FWordTime>>& Times, EJsonStyle Style)
{
	FWireJson Message = FWireJson::Object({{"status", "ok"}, {"signal", "finished"}, {"result", Text}});
	if (Times)
	{
		FWireJson Items = FWireJson::Array();
		for (const FWordTime& Time : *Times)
		{
			Items.Push(FWireJson::Object({{"w", Time.Word}, {"bg", Time.Begin}, {"ed", Time.End}}));
		}
		Message.Set("times", Items);
	}
	return Message.Write(Style);
}

std::string RecognitionNoValidJson(EJsonStyle Style)
{
	return FWireJson::Object({{"status", "ok"}, {"message", "no valid json data"}}).Write(Style);
}

std::string SynthesisReady(const std::string& Session, EJsonStyle Style)
{
	return SynthesisSignal("server ready", Session, Style);
}

std::string SynthesisAudio(int Status, const std::string& Audio, EJsonStyle Style)
{
	return FWireJson::Object({{"status", Status}, {"audio", Audio}}).Write(Style);
}

std::string SynthesisRefusal(const std::string& Message, EJsonStyle Style)
{
	FWireJson Refusal = FWireJson::Object({{"status", -1}, {"audio", ""}});
	if (!Message.empty())
	{
		Refusal.Set("message", Message);
	}
	return Refusal.Write(Style);
}

std::string SynthesisSignal(const std::string& Signal, const std::string& Session, EJsonStyle Style)
{
	return FWireJson::Object({{"status", 0}, {"signal", Signal}, {"session", Session}}).Write(Style);
}

std::string SynthesisNoValidJson(EJsonStyle Style)
{
	return FWireJson::Object({{"status", 0}, {"signal", "no valid json data"}}).Write(Style);
}

std::string NewSessionId()
{
	static thread_local std::mt19937_64 Generator(std::random_device{}());
	static constexpr char Digits[] = "0123456789abcdef";
	std::string Session(32, '0');
	for (char& Digit : Session)
	{
		Digit = Digits[Generator() % 16];
	}
	return Session;
}

std::string Base64(std::string_view Bytes)
{
	static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string Out;
	Out.reserve((Bytes.size() + 2) / 3 * 4);
	for (size_t Index = 0; Index < Bytes.size(); Index += 3)
	{
		const size_t Count = std::min<size_t>(3, Bytes.size() - Index);
		uint32_t Group = 0;
		for (size_t Offset = 0; Offset < 3; ++Offset)
		{
			Group = (Group << 8) | (Offset < Count ? static_cast<unsigned char>(Bytes[Index + Offset]) : 0u);
		}
		for (size_t Offset = 0; Offset < 4; ++Offset)
		{
			Out += Offset <= Count ? Alphabet[(Group >> (18 - 6 * Offset)) & 0x3F] : '=';
		}
	}
	return Out;
}
} // namespace JsonShapes
} // namespace VocalithTest
