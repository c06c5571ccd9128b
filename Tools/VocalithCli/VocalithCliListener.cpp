#include "VocalithCliListener.h"

#include "VocalithSubSystem.h"

namespace
{
template<typename RecordType>
void Deliver(const TFunction<void(bool, int32, const RecordType&)>& Receiver, bool bSucceeded, int32 InCode, const RecordType& InRecord)
{
	if (Receiver)
	{
		Receiver(bSucceeded, InCode, InRecord);
	}
}

void DeliverStreaming(const TFunction<void(const FVocalithCliStreamingEvent&)>& Receiver, int32 InCode, const FString& InContent, bool IsComplete)
{
	if (Receiver)
	{
		FVocalithCliStreamingEvent Event;
		Event.InCode = InCode;
		Event.InContent = InContent;
		Event.IsComplete = IsComplete;
		Receiver(Event);
	}
}
} // namespace

void UVocalithCliListener::Listen(UVocalithSubSystem* InSubSystem)
{
	InSubSystem->OnPaddleSpeechSynthesisResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleSynthesis);
	InSubSystem->OnPaddleSpeechRecognitionResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleRecognition);
	InSubSystem->OnPaddleSpeechClassificationResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleClassification);
	InSubSystem->OnPaddleSpeechTextProcessingResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleTextProcessing);
	InSubSystem->OnPaddleSpeechRecognitionStreamingResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleRecognitionStreaming);
	InSubSystem->OnPaddleSpeechSynthesisStreamingResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleSynthesisStreaming);
	InSubSystem->OnHTTPPaddleSpeechSynthesisStreamingResponseDelegate.AddDynamic(this, &UVocalithCliListener::HandleHTTPSynthesisStreaming);
	InSubSystem->OnStreamingChannelEnded.AddDynamic(this, &UVocalithCliListener::HandleStreamingChannelEnded);
	InSubSystem->OnInputLevel.AddDynamic(this, &UVocalithCliListener::HandleInputLevel);
	InSubSystem->OnSynthesisTextRefused.AddDynamic(this, &UVocalithCliListener::HandleSynthesisTextRefused);
}

void UVocalithCliListener::ClearReceivers()
{
	OnSynthesis = nullptr;
	OnRecognition = nullptr;
	OnClassification = nullptr;
	OnTextProcessing = nullptr;
	OnRecognitionStreaming = nullptr;
	OnSynthesisStreaming = nullptr;
	OnHTTPSynthesisStreaming = nullptr;
	OnStreamingChannelEnded = nullptr;
	OnInputLevel = nullptr;
	OnSynthesisTextRefused = nullptr;
}

void UVocalithCliListener::HandleSynthesis(bool bSucceeded, int32 InCode, const FPaddleSpeechSynthesisResponse& OnPaddleSpeechSynthesisResponse)
{
	Deliver(OnSynthesis, bSucceeded, InCode, OnPaddleSpeechSynthesisResponse);
}

void UVocalithCliListener::HandleRecognition(bool bSucceeded, int32 InCode, const FPaddleSpeechRecognitionResponse& OnPaddleSpeechRecognitionResponse)
{
	Deliver(OnRecognition, bSucceeded, InCode, OnPaddleSpeechRecognitionResponse);
}

void UVocalithCliListener::HandleClassification(bool bSucceeded, int32 InCode, const FPaddleSpeechClassificationResponse& OnPaddleSpeechClassificationResponse)
{
	Deliver(OnClassification, bSucceeded, InCode, OnPaddleSpeechClassificationResponse);
}

void UVocalithCliListener::HandleTextProcessing(bool bSucceeded, int32 InCode, const FPaddleSpeechTextProcessingResponse& OnPaddleSpeechTextProcessingResponse)
{
	Deliver(OnTextProcessing, bSucceeded, InCode, OnPaddleSpeechTextProcessingResponse);
}

void UVocalithCliListener::HandleRecognitionStreaming(int32 InCode, const FString& InContent, bool IsComplete)
{
	DeliverStreaming(OnRecognitionStreaming, InCode, InContent, IsComplete);
}

void UVocalithCliListener::HandleSynthesisStreaming(int32 InCode, const FString& InContent, bool IsComplete)
{
	DeliverStreaming(OnSynthesisStreaming, InCode, InContent, IsComplete);
}

void UVocalithCliListener::HandleHTTPSynthesisStreaming(int32 InCode, const FString& InContent, bool IsComplete)
{
	DeliverStreaming(OnHTTPSynthesisStreaming, InCode, InContent, IsComplete);
}

void UVocalithCliListener::HandleStreamingChannelEnded(EVocalithChannel Channel, EVocalithChannelEnd End, int32 CloseCode, const FString& Reason)
{
	if (OnStreamingChannelEnded)
	{
		OnStreamingChannelEnded(Channel, End, CloseCode, Reason);
	}
}

void UVocalithCliListener::HandleInputLevel(float Rms, float Peak)
{
	if (OnInputLevel)
	{
		OnInputLevel(Rms, Peak);
	}
}

void UVocalithCliListener::HandleSynthesisTextRefused(const FString& Text, const FString& Message)
{
	if (OnSynthesisTextRefused)
	{
		FVocalithCliRefusalEvent Event;
		Event.Text = Text;
		Event.Message = Message;
		OnSynthesisTextRefused(Event);
	}
}
