#include "VocalithModule.h"
#include "VocalithType.h"

#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
std::string ToUtf8(const FString& Text)
{
	return std::string(TCHAR_TO_UTF8(*Text));
}

std::string DescribeValue(const FProperty* Property, const void* Container);

/** "Name=Value, ..." for every reflected field, read from memory through the reflection data. */
std::string DescribeStruct(const UStruct* Struct, const void* Container)
{
	std::string Text;
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		Text += (Text.empty() ? "" : ", ") + ToUtf8(It->GetName()) + "=" + DescribeValue(*It, Container);
	}
	return Text;
}

std::string DescribeValue(const FProperty* Property, const void* Container)
{
	if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
	{
		return "{" + DescribeStruct(StructProperty->Struct, Property->ContainerPtrToValuePtr<void>(Container)) + "}";
	}
	const std::string Type = ToUtf8(Property->GetCPPType());
	char Number[32];
	if (Type == "FString")
	{
		return ToUtf8(*Property->ContainerPtrToValuePtr<FString>(Container));
	}
	if (Type == "int32")
	{
		std::snprintf(Number, sizeof(Number), "%d", *Property->ContainerPtrToValuePtr<int32>(Container));
		return Number;
	}
	if (Type == "bool")
	{
		return *Property->ContainerPtrToValuePtr<bool>(Container) ? "true" : "false";
	}
	if (Type == "float")
	{
		std::snprintf(Number, sizeof(Number), "%g", *Property->ContainerPtrToValuePtr<float>(Container));
		return Number;
	}
	if (Type == "double")
	{
		std::snprintf(Number, sizeof(Number), "%g", *Property->ContainerPtrToValuePtr<double>(Container));
		return Number;
	}
	if (Type == "TArray<FPaddleSpeechClassificationObjectResult>")
	{
		return "[" + std::to_string(Property->ContainerPtrToValuePtr<TArray<FPaddleSpeechClassificationObjectResult>>(Container)->Num()) + "]";
	}
	return "<" + Type + ">";
}

/** A default-constructed value, built through the reflection's own struct operations. */
std::string DescribeDefault(const UScriptStruct* Struct)
{
	std::unique_ptr<uint8[]> Memory(new uint8[Struct->GetStructureSize() + Struct->GetMinAlignment()]);
	void* Value = Memory.get() + (Struct->GetMinAlignment() - reinterpret_cast<UPTRINT>(Memory.get()) % Struct->GetMinAlignment());
	Struct->InitializeStruct(Value);
	const std::string Text = DescribeStruct(Struct, Value);
	Struct->DestroyStruct(Value);
	return Text;
}

const std::string Envelope = "bSuccess=false, Code=-1, Message={Global=, Description=}, RequestId=";
const std::string SynthesisParam = "SpkId=0, Speed=1, Volume=1, SampleRate=0, SavePath=./tts.wav";
const std::string SynthesisResult = SynthesisParam + ", Lang=, Duration=0, Audio=";

struct FRecordCase
{
	UScriptStruct* Struct;
	const TCHAR* ScriptName;
	UScriptStruct* Super;
	const TCHAR* Category;
	std::string Defaults;
};

// The twenty records in header order: script name, base, category of their own fields, and every
// field with its default in declaration order.
const FRecordCase RecordCases[] = {
	{FPaddleSpeechRecognitionRequest::StaticStruct(), TEXT("PaddleSpeechRecognitionRequest"), nullptr, TEXT("PaddleSpeech|Recognition"), "Audio=, AudioFormat=wav, SampleRate=8000, Lang=zh_cn, bPunc=true"},
	{FPaddleSpeechMessage::StaticStruct(), TEXT("PaddleSpeechMessage"), nullptr, TEXT("PaddleSpeech|Message"), "Global=, Description="},
	{FPaddleSpeechResponse::StaticStruct(), TEXT("PaddleSpeechResponse"), nullptr, TEXT("PaddleSpeech|Response"), Envelope},
	{FPaddleSpeechRecognitionResult::StaticStruct(), TEXT("PaddleSpeechRecognitionResult"), nullptr, TEXT("PaddleSpeech|Result"), "Transcription="},
	{FPaddleSpeechRecognitionResponse::StaticStruct(), TEXT("PaddleSpeechRecognitionResponse"), FPaddleSpeechResponse::StaticStruct(), TEXT("PaddleSpeech|RecognitionResponse"), Envelope + ", Result={Transcription=}"},
	{FPaddleSpeechSynthesisParam::StaticStruct(), TEXT("PaddleSpeechSynthesisParam"), nullptr, TEXT("PaddleSpeech|Synthesis|Param"), SynthesisParam},
	{FPaddleSpeechSynthesisRequest::StaticStruct(), TEXT("PaddleSpeechSynthesisRequest"), FPaddleSpeechSynthesisParam::StaticStruct(), TEXT("PaddleSpeech|Synthesis"), SynthesisParam + ", Text="},
	{FPaddleSpeechSynthesisResult::StaticStruct(), TEXT("PaddleSpeechSynthesisResult"), FPaddleSpeechSynthesisParam::StaticStruct(), TEXT("PaddleSpeech|SynthesisResult"), SynthesisResult},
	{FPaddleSpeechSynthesisResponse::StaticStruct(), TEXT("PaddleSpeechSynthesisResponse"), FPaddleSpeechResponse::StaticStruct(), TEXT("PaddleSpeech|SynthesisResponse"), Envelope + ", Result={" + SynthesisResult + "}"},
	{FPaddleSpeechSynthesisStreamingRequest::StaticStruct(), TEXT("PaddleSpeechSynthesisStreamingRequest"), nullptr, TEXT("PaddleSpeech|Streaming|Synthesis"), "Text=, SpkId=0"},
	{FPaddleSpeechClassificationRequest::StaticStruct(), TEXT("PaddleSpeechClassificationRequest"), nullptr, TEXT("PaddleSpeech|Classification"), "Audio=, Topk=1"},
	{FPaddleSpeechClassificationObjectResult::StaticStruct(), TEXT("PaddleSpeechClassificationObjectResult"), nullptr, TEXT("PaddleSpeech|Classification|Result"), "ClassName=, Prob=0"},
	{FPaddleSpeechClassificationResult::StaticStruct(), TEXT("PaddleSpeechClassificationResult"), nullptr, TEXT("PaddleSpeech|Classification|Result"), "Topk=-1, Results=[0]"},
	{FPaddleSpeechClassificationResponse::StaticStruct(), TEXT("PaddleSpeechClassificationResponse"), FPaddleSpeechResponse::StaticStruct(), TEXT("PaddleSpeech|Classification"), Envelope + ", Result={Topk=-1, Results=[0]}"},
	{FPaddleSpeechTextProcessingResponse::StaticStruct(), TEXT("PaddleSpeechTextProcessingResponse"), FPaddleSpeechResponse::StaticStruct(), TEXT("PaddleSpeech|Response|TextProcessing"), Envelope + ", PuncText="},
	{FWSPaddleSpeechRecognitionASRRequest::StaticStruct(), TEXT("WSPaddleSpeechRecognitionASRRequest"), nullptr, TEXT("PaddleSpeech|ASRRequest|Recognition"), "Name=, Signal=, Nbest=1"},
	{FWSPaddleSpeechRecognitionASRResponse::StaticStruct(), TEXT("WSPaddleSpeechRecognitionASRResponse"), nullptr, TEXT("PaddleSpeech|ASRResponse|Recognition"), "Status=, Signal=, Result="},
	{FWSPaddleSpeechSynthesisTTSRequest::StaticStruct(), TEXT("WSPaddleSpeechSynthesisTTSRequest"), nullptr, TEXT("PaddleSpeech|TTSRequest|Synthesis"), "Text=, SpkId=0"},
	{FWSPaddleSpeechSynthesisTTSResponse::StaticStruct(), TEXT("WSPaddleSpeechSynthesisTTSResponse"), nullptr, TEXT("PaddleSpeech|TTSResponse|Synthesis"), "Status=-1, Signal=, Audio=, Session="},
	{FWSPaddleSpeechSynthesisActionTTSRequest::StaticStruct(), TEXT("WSPaddleSpeechSynthesisActionTTSRequest"), nullptr, TEXT("PaddleSpeech|ActionTTSRequest|Synthesis"), "Task=tts, Signal=, Session="},
};
} // namespace

TEST(Records, DefaultsFieldsAndReflectionMatchTheDeclarations)
{
	for (const FRecordCase& Case : RecordCases)
	{
		SCOPED_TRACE(ToUtf8(Case.ScriptName));
		EXPECT_EQ(DescribeDefault(Case.Struct), Case.Defaults);
		EXPECT_EQ(Case.Struct->GetName(), Case.ScriptName);
		EXPECT_EQ(Case.Struct->GetPathName(), FString(TEXT("/Script/Vocalith.")) + Case.ScriptName);
		EXPECT_EQ(Case.Struct->GetSuperStruct(), Case.Super);
		EXPECT_EQ(Case.Struct->GetMetaData(TEXT("BlueprintType")), TEXT("true"));
		EXPECT_FALSE(Case.Struct->GetMetaData(TEXT("ToolTip")).IsEmpty());
		for (TFieldIterator<FProperty> It(Case.Struct, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			SCOPED_TRACE(ToUtf8(It->GetName()));
			EXPECT_EQ(It->GetMetaData(TEXT("Category")), Case.Category);
			EXPECT_FALSE(It->GetMetaData(TEXT("ToolTip")).IsEmpty());
			EXPECT_EQ(It->PropertyFlags, CPF_Edit | CPF_BlueprintVisible);
		}
	}
}

TEST(Records, CopiesAreDeep)
{
	FPaddleSpeechClassificationResponse Source;
	for (const TCHAR* ClassName : {TEXT("speech"), TEXT("music"), TEXT("noise")})
	{
		FPaddleSpeechClassificationObjectResult Class;
		Class.ClassName = ClassName;
		Source.Result.Results.Add(Class);
	}
	FPaddleSpeechClassificationResponse Copy = Source;
	Copy.Result.Results[1].ClassName = TEXT("silence");
	Copy.Message.Global = TEXT("changed");
	EXPECT_EQ(Source.Result.Results[1].ClassName, TEXT("music"));
	EXPECT_TRUE(Source.Message.Global.IsEmpty());

	FPaddleSpeechClassificationResponse Reflected;
	FPaddleSpeechClassificationResponse::StaticStruct()->CopyScriptStruct(&Reflected, &Source);
	Reflected.Result.Results[0].ClassName = TEXT("bird");
	EXPECT_EQ(Source.Result.Results[0].ClassName, TEXT("speech"));
	EXPECT_EQ(Reflected.Result.Results.Num(), 3);
}

TEST(Records, LogCategoryDefaultsToLog)
{
	EXPECT_EQ(VocalithLog.GetCategoryName(), FName(TEXT("VocalithLog")));
	EXPECT_EQ(VocalithLog.GetVerbosity(), ELogVerbosity::Log);
}
