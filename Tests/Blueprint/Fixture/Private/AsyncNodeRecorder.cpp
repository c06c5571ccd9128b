#include "AsyncNodeRecorder.h"

#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "VocalithAsyncAction.h"
#include "VocalithClassifySoundAction.h"
#include "VocalithRecognizeSpeechAction.h"
#include "VocalithRestorePunctuationAction.h"
#include "VocalithSynthesizeSpeechAction.h"
#include "VocalithSynthesizeSpeechStreamedAction.h"

void UAsyncNodeRecorder::Listen(UVocalithAsyncAction* Node)
{
	Node->OnFailure.AddDynamic(this, &UAsyncNodeRecorder::OnFailed);
	if (UVocalithRecognizeSpeechAction* Recognize = Cast<UVocalithRecognizeSpeechAction>(Node))
	{
		Recognize->OnSuccess.AddDynamic(this, &UAsyncNodeRecorder::OnRecognized);
	}
	if (UVocalithSynthesizeSpeechAction* Synthesize = Cast<UVocalithSynthesizeSpeechAction>(Node))
	{
		Synthesize->OnSuccess.AddDynamic(this, &UAsyncNodeRecorder::OnSynthesized);
	}
	if (UVocalithClassifySoundAction* Classify = Cast<UVocalithClassifySoundAction>(Node))
	{
		Classify->OnSuccess.AddDynamic(this, &UAsyncNodeRecorder::OnClassified);
	}
	if (UVocalithRestorePunctuationAction* Punctuate = Cast<UVocalithRestorePunctuationAction>(Node))
	{
		Punctuate->OnSuccess.AddDynamic(this, &UAsyncNodeRecorder::OnPunctuated);
	}
	if (UVocalithSynthesizeSpeechStreamedAction* Streamed = Cast<UVocalithSynthesizeSpeechStreamedAction>(Node))
	{
		Streamed->OnAudioArrived.AddDynamic(this, &UAsyncNodeRecorder::OnAudioArrived);
		Streamed->OnSuccess.AddDynamic(this, &UAsyncNodeRecorder::OnStreamed);
	}
}

void UAsyncNodeRecorder::OnRecognized(const FPaddleSpeechRecognitionResponse& Response)
{
	Calls.Add(TEXT("Success ") + Response.Result.Transcription);
}

void UAsyncNodeRecorder::OnSynthesized(const FPaddleSpeechSynthesisResponse& Response)
{
	Calls.Add(TEXT("Success ") + Response.Result.Audio);
}

void UAsyncNodeRecorder::OnClassified(const FPaddleSpeechClassificationResponse& Response)
{
	Calls.Add(TEXT("Success ") + (Response.Result.Results.Num() > 0 ? Response.Result.Results[0].ClassName : FString()));
}

void UAsyncNodeRecorder::OnPunctuated(const FPaddleSpeechTextProcessingResponse& Response)
{
	Calls.Add(TEXT("Success ") + Response.PuncText);
}

void UAsyncNodeRecorder::OnAudioArrived(const FString& Audio)
{
	Calls.Add(TEXT("Audio ") + Audio);
}

void UAsyncNodeRecorder::OnStreamed(const FString& Audio)
{
	Calls.Add(TEXT("Success ") + Audio);
}

void UAsyncNodeRecorder::OnFailed(EVocalithOutcome Outcome, int32 HttpStatus, int32 Code, const FString& /*Description*/)
{
	Calls.Add(FString::Printf(TEXT("Failure %s %d %d"), *StaticEnum<EVocalithOutcome>()->GetNameStringByValue(int64(Outcome)), HttpStatus, Code));
}
