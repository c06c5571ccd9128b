#include "SpeechRequests.h"

#include "Base64.h"
#include "JsonWriter.h"

namespace VocalithWire
{
namespace
{
std::string MakeRecognitionSignal(std::string_view InName, std::string_view InSignal)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("name").String(InName).Key("signal").String(InSignal).Key("nbest").Integer(1).EndObject();
	return Writer.TakeText();
}
} // namespace

std::string MakeRecognitionRequest(const FRecognitionRequest& InRequest)
{
	FJsonWriter Writer;
	Writer.BeginObject();
	Writer.Key("audio").String(EncodeBase64(InRequest.Audio));
	Writer.Key("audio_format").String(InRequest.Format);
	Writer.Key("sample_rate").Integer(InRequest.SampleRate);
	Writer.Key("lang").String(InRequest.Lang);
	if (InRequest.bPunctuate)
	{
		Writer.Key("punc").Bool(*InRequest.bPunctuate);
	}
	Writer.EndObject();
	return Writer.TakeText();
}

std::string MakeSynthesisRequest(const FSynthesisRequest& InRequest)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("text").String(InRequest.Text);
	if (InRequest.SpeakerId)
	{
		Writer.Key("spk_id").Integer(*InRequest.SpeakerId);
	}
	if (InRequest.Speed)
	{
		Writer.Key("speed").Double(*InRequest.Speed);
	}
	if (InRequest.Volume)
	{
		Writer.Key("volume").Double(*InRequest.Volume);
	}
	if (InRequest.SampleRate)
	{
		Writer.Key("sample_rate").Integer(*InRequest.SampleRate);
	}
	if (InRequest.SavePath)
	{
		Writer.Key("save_path").String(*InRequest.SavePath);
	}
	Writer.EndObject();
	return Writer.TakeText();
}

std::string MakeClassificationRequest(std::span<const uint8_t> InWav, int InTopK)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("audio").String(EncodeBase64(InWav)).Key("topk").Integer(InTopK).EndObject();
	return Writer.TakeText();
}

std::string MakePunctuationRequest(std::string_view InText)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("text").String(InText).EndObject();
	return Writer.TakeText();
}

std::string MakeRecognitionStreamStart(std::string_view InName)
{
	return MakeRecognitionSignal(InName, "start");
}

std::string MakeRecognitionStreamEnd(std::string_view InName)
{
	return MakeRecognitionSignal(InName, "end");
}

std::string MakeSynthesisStreamStart()
{
	return R"({"task":"tts","signal":"start"})";
}

std::string MakeSynthesisStreamEnd(std::string_view InSession)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("task").String("tts").Key("signal").String("end");
	if (!InSession.empty())
	{
		Writer.Key("session").String(InSession);
	}
	Writer.EndObject();
	return Writer.TakeText();
}
} // namespace VocalithWire
