// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithRestorePunctuationAction.h"

#include "VocalithSubSystem.h"

UVocalithRestorePunctuationAction* UVocalithRestorePunctuationAction::RestorePunctuation(const UObject* WorldContextObject, const FString& InText)
{
	UVocalithRestorePunctuationAction* Action = MakeAction<UVocalithRestorePunctuationAction>(WorldContextObject);
	Action->Text = InText;
	return Action;
}

FGuid UVocalithRestorePunctuationAction::SendRequest(UVocalithSubSystem& Target)
{
	return Target.TextProcessing(Text);
}

void UVocalithRestorePunctuationAction::BroadcastSuccess(const FVocalithRequestCompletion& Completion)
{
	if (const FPaddleSpeechTextProcessingResponse* Answer = Completion.GetAnswer<FPaddleSpeechTextProcessingResponse>())
	{
		OnSuccess.Broadcast(*Answer);
	}
}
