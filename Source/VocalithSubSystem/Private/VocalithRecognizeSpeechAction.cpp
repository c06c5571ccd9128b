// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithRecognizeSpeechAction.h"

#include "VocalithSubSystem.h"

UVocalithRecognizeSpeechAction* UVocalithRecognizeSpeechAction::RecognizeSpeech(const UObject* WorldContextObject, const FPaddleSpeechRecognitionRequest& InRequest)
{
	UVocalithRecognizeSpeechAction* Action = MakeAction<UVocalithRecognizeSpeechAction>(WorldContextObject);
	Action->Request = InRequest;
	return Action;
}

FGuid UVocalithRecognizeSpeechAction::SendRequest(UVocalithSubSystem& Target)
{
	return Target.SpeechRecognition(Request);
}

void UVocalithRecognizeSpeechAction::BroadcastSuccess(const FVocalithRequestCompletion& Completion)
{
	if (const FPaddleSpeechRecognitionResponse* Answer = Completion.GetAnswer<FPaddleSpeechRecognitionResponse>())
	{
		OnSuccess.Broadcast(*Answer);
	}
}
