// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithClassifySoundAction.h"

#include "VocalithSubSystem.h"

UVocalithClassifySoundAction* UVocalithClassifySoundAction::ClassifySound(const UObject* WorldContextObject, const FPaddleSpeechClassificationRequest& InRequest)
{
	UVocalithClassifySoundAction* Action = MakeAction<UVocalithClassifySoundAction>(WorldContextObject);
	Action->Request = InRequest;
	return Action;
}

FGuid UVocalithClassifySoundAction::SendRequest(UVocalithSubSystem& Target)
{
	return Target.SpeechClassification(Request);
}

void UVocalithClassifySoundAction::BroadcastSuccess(const FVocalithRequestCompletion& Completion)
{
	if (const FPaddleSpeechClassificationResponse* Answer = Completion.GetAnswer<FPaddleSpeechClassificationResponse>())
	{
		OnSuccess.Broadcast(*Answer);
	}
}
