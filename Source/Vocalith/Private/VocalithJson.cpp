#include "VocalithJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
typedef TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>> FCondensedJsonWriter;
typedef TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>> FCondensedJsonWriterFactory;

// Numbers go into int32 fields truncated toward zero; out-of-range values stop at the limits.
int32 ToInt32(double Number)
{
	if (Number != Number)
	{
		return 0;
	}
	if (Number >= double(TNumericLimits<int32>::Max()))
	{
		return TNumericLimits<int32>::Max();
	}
	if (Number <= double(TNumericLimits<int32>::Min()))
	{
		return TNumericLimits<int32>::Min();
	}
	return int32(Number);
}

/** The root object of the text, or null when the text is not JSON or its root is no object. */
TSharedPtr<FJsonObject> ReadRootObject(const FString& InJsonString)
{
	TSharedPtr<FJsonValue> Root;
	// A view: answers carry megabytes of Base64 audio, and the text outlives the reader.
	const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::CreateFromView(InJsonString);
	if (!FJsonSerializer::Deserialize(Reader, Root) || !Root.IsValid())
	{
		return nullptr;
	}
	return Root->AsObject();
}

void SpeechSynthesisParamToJsonWriter(const TSharedPtr<FCondensedJsonWriter>& Writer, const FPaddleSpeechSynthesisParam* Param)
{
	if (!Writer.IsValid() || Param == nullptr)
	{
		return;
	}
	Writer->WriteValue(TEXT("spk_id"), Param->SpkId);
	Writer->WriteValue(TEXT("speed"), Param->Speed);
	Writer->WriteValue(TEXT("volume"), Param->Volume);
	Writer->WriteValue(TEXT("sample_rate"), Param->SampleRate);
	Writer->WriteValue(TEXT("save_path"), Param->SavePath);
}

void JsonObjectToPaddleSpeechResponse(const TSharedPtr<FJsonObject>& Object, FPaddleSpeechResponse* Response)
{
	if (!Object.IsValid() || Response == nullptr)
	{
		return;
	}
	Response->bSuccess = Object->GetBoolField(TEXT("success"));
	Response->Code = ToInt32(Object->GetNumberField(TEXT("code")));
	Response->RequestId = Object->GetStringField(TEXT("requestId"));
	const TSharedPtr<FJsonObject>& Message = Object->GetObjectField(TEXT("message"));
	if (Message.IsValid())
	{
		Response->Message.Global = Message->GetStringField(TEXT("global"));
		Response->Message.Description = Message->GetStringField(TEXT("description"));
	}
}

void JsonObjectToSpeechSynthesisParam(const TSharedPtr<FJsonObject>& Result, FPaddleSpeechSynthesisParam* Param)
{
	if (!Result.IsValid() || Param == nullptr)
	{
		return;
	}
	Param->SpkId = ToInt32(Result->GetNumberField(TEXT("spk_id")));
	Param->Speed = float(Result->GetNumberField(TEXT("speed")));
	Param->Volume = float(Result->GetNumberField(TEXT("volume")));
	Param->SampleRate = ToInt32(Result->GetNumberField(TEXT("sample_rate")));
	Param->SavePath = Result->GetStringField(TEXT("save_path"));
}

/**
 * Reads the envelope of an answer into the record; returns its "result" object, or null when
 * the text is no JSON object or carries no result.
 */
TSharedPtr<FJsonObject> ReadEnvelope(const FString& InJsonString, FPaddleSpeechResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Root = ReadRootObject(InJsonString);
	if (!Root.IsValid())
	{
		return nullptr;
	}
	JsonObjectToPaddleSpeechResponse(Root, &OutResponse);
	return Root->GetObjectField(TEXT("result"));
}

/** The streaming synthesis request and the WebSocket text message have the same two fields. */
void TextAndSpeakerToJsonString(const FString& InText, int32 InSpkId, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("text"), InText);
	Writer->WriteValue(TEXT("spk_id"), InSpkId);
	Writer->WriteObjectEnd();
	Writer->Close();
}
} // namespace

namespace VocalithJson
{
void SpeechRecognitionRequestToJsonString(const FPaddleSpeechRecognitionRequest& InRequest, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("audio"), InRequest.Audio);
	Writer->WriteValue(TEXT("audio_format"), InRequest.AudioFormat);
	Writer->WriteValue(TEXT("sample_rate"), InRequest.SampleRate);
	Writer->WriteValue(TEXT("lang"), InRequest.Lang);
	Writer->WriteValue(TEXT("punc"), InRequest.bPunc);
	Writer->WriteObjectEnd();
	Writer->Close();
}

void SpeechSynthesisRequestToJsonString(const FPaddleSpeechSynthesisRequest& InRequest, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("text"), InRequest.Text);
	SpeechSynthesisParamToJsonWriter(Writer, &InRequest);
	Writer->WriteObjectEnd();
	Writer->Close();
}

void SpeechSynthesisStreamingRequestToJsonString(const FPaddleSpeechSynthesisStreamingRequest& InRequest, FString& OutJsonString)
{
	TextAndSpeakerToJsonString(InRequest.Text, InRequest.SpkId, OutJsonString);
}

void SpeechClassificationRequestToJsonString(const FPaddleSpeechClassificationRequest& InRequest, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("audio"), InRequest.Audio);
	Writer->WriteValue(TEXT("topk"), InRequest.Topk);
	Writer->WriteObjectEnd();
	Writer->Close();
}

void JsonStringToSpeechRecognitionResponse(const FString& InJsonString, FPaddleSpeechRecognitionResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Result = ReadEnvelope(InJsonString, OutResponse);
	if (!Result.IsValid())
	{
		return;
	}
	OutResponse.Result.Transcription = Result->GetStringField(TEXT("transcription"));
}

void JsonStringToSpeechSynthesisResponse(const FString& InJsonString, FPaddleSpeechSynthesisResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Result = ReadEnvelope(InJsonString, OutResponse);
	if (!Result.IsValid())
	{
		return;
	}
	JsonObjectToSpeechSynthesisParam(Result, &OutResponse.Result);
	OutResponse.Result.Lang = Result->GetStringField(TEXT("lang"));
	OutResponse.Result.Audio = Result->GetStringField(TEXT("audio"));
	OutResponse.Result.Duration = Result->GetNumberField(TEXT("duration"));
}

void JsonStringToClassificationResponse(const FString& InJsonString, FPaddleSpeechClassificationResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Result = ReadEnvelope(InJsonString, OutResponse);
	if (!Result.IsValid())
	{
		return;
	}
	OutResponse.Result.Topk = ToInt32(Result->GetNumberField(TEXT("topk")));
	for (const TSharedPtr<FJsonValue>& Element : Result->GetArrayField(TEXT("results")))
	{
		const TSharedPtr<FJsonObject> ClassObject = Element.IsValid() ? Element->AsObject() : nullptr;
		if (!ClassObject.IsValid())
		{
			continue;
		}
		FPaddleSpeechClassificationObjectResult Class;
		Class.ClassName = ClassObject->GetStringField(TEXT("class_name"));
		Class.Prob = ClassObject->GetNumberField(TEXT("prob"));
		OutResponse.Result.Results.Add(MoveTemp(Class));
	}
}

void JsonStringToSpeechTextProcessingResponse(const FString& InJsonString, FPaddleSpeechTextProcessingResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Result = ReadEnvelope(InJsonString, OutResponse);
	if (!Result.IsValid())
	{
		return;
	}
	OutResponse.PuncText = Result->GetStringField(TEXT("punc_text"));
}

void WSSpeechRecognitionRequestToJsonString(const FWSPaddleSpeechRecognitionASRRequest& InRequest, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("name"), InRequest.Name);
	Writer->WriteValue(TEXT("signal"), InRequest.Signal);
	Writer->WriteValue(TEXT("nbest"), InRequest.Nbest);
	Writer->WriteObjectEnd();
	Writer->Close();
}

void WSPaddleSpeechSynthesisTTSActionRequestToString(const FWSPaddleSpeechSynthesisActionTTSRequest& InRequest, FString& OutJsonString)
{
	const TSharedRef<FCondensedJsonWriter> Writer = FCondensedJsonWriterFactory::Create(&OutJsonString);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("task"), InRequest.Task);
	Writer->WriteValue(TEXT("signal"), InRequest.Signal);
	if (!InRequest.Session.IsEmpty())
	{
		Writer->WriteValue(TEXT("session"), InRequest.Session);
	}
	Writer->WriteObjectEnd();
	Writer->Close();
}

void WSPaddleSpeechSynthesisTTSRequestToString(const FWSPaddleSpeechSynthesisTTSRequest& InRequest, FString& OutJsonString)
{
	TextAndSpeakerToJsonString(InRequest.Text, InRequest.SpkId, OutJsonString);
}

void JsonStringToWSSpeechRecognitionResponse(const FString& InJsonString, FWSPaddleSpeechRecognitionASRResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Root = ReadRootObject(InJsonString);
	if (!Root.IsValid())
	{
		return;
	}
	OutResponse.Status = Root->GetStringField(TEXT("status"));
	OutResponse.Signal = Root->GetStringField(TEXT("signal"));
	OutResponse.Result = Root->GetStringField(TEXT("result"));
}

void JsonStringToWSSpeechSynthesisResponse(const FString& InJsonString, FWSPaddleSpeechSynthesisTTSResponse& OutResponse)
{
	const TSharedPtr<FJsonObject> Root = ReadRootObject(InJsonString);
	if (!Root.IsValid())
	{
		return;
	}
	OutResponse.Status = ToInt32(Root->GetNumberField(TEXT("status")));
	OutResponse.Signal = Root->GetStringField(TEXT("signal"));
	OutResponse.Audio = Root->GetStringField(TEXT("audio"));
	OutResponse.Session = Root->GetStringField(TEXT("session"));
}
} // namespace VocalithJson
