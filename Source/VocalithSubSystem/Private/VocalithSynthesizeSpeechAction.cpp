// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithSynthesizeSpeechAction.h"

#include "VocalithSubSystem.h"

UVocalithSynthesizeSpeechAction* UVocalithSynthesizeSpeechAction::SynthesizeSpeech(const UObject* WorldContextObject, const FPaddleSpeechSynthesisRequest& InRequest)
{
	UVocalithSynthesizeSpeechAction* Action = MakeAction<UVocalithSynthesizeSpeechAction>(WorldContextObject);
	Action->Request = InRequest;
	return Action;
}

FGuid UVocalithSynthesizeSpeechAction::SendRequest(UVocalithSubSystem& Target)
{
	return Target.SpeechSynthesis(Request);
}

void UVocalithSynthesizeSpeechAction::BroadcastSuccess(const FVocalithRequestCompletion& Completion)
{
	if (const FPaddleSpeechSynthesisResponse* Answer = Completion.GetAnswer<FPaddleSpeechSynthesisResponse>())
	{
		OnSuccess.Broadcast(*Answer);
	}
}
