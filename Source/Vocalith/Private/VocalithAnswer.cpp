// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithAnswer.h"
#include "VocalithJson.h"

const TCHAR* FVocalithAnswer::GetProtocol(EVocalithAnswerKind InKind)
{
	switch (InKind)
	{
		case EVocalithAnswerKind::Recognition:
			return TEXT("SpeechRecognition");
		case EVocalithAnswerKind::Synthesis:
			return TEXT("SpeechSynthesis");
		case EVocalithAnswerKind::Classification:
			return TEXT("SpeechClassification");
		case EVocalithAnswerKind::TextProcessing:
			return TEXT("TextProcessing");
		case EVocalithAnswerKind::SynthesisStreaming:
			return TEXT("SpeechSynthesis-Streaming");
		case EVocalithAnswerKind::None:
			break;
	}
	return TEXT("");
}

EVocalithAnswerKind FVocalithAnswer::KindOfProtocol(const FString& InProtocol)
{
	for (const EVocalithAnswerKind Kind : {EVocalithAnswerKind::Recognition, EVocalithAnswerKind::Synthesis, EVocalithAnswerKind::Classification,
			 EVocalithAnswerKind::TextProcessing, EVocalithAnswerKind::SynthesisStreaming})
	{
		if (InProtocol.Equals(GetProtocol(Kind), ESearchCase::IgnoreCase))
		{
			return Kind;
		}
	}
	return EVocalithAnswerKind::None;
}

FVocalithAnswer FVocalithAnswer::Decode(EVocalithAnswerKind InKind, FString&& InBody)
{
	FVocalithAnswer Answer;
	Answer.Kind = InKind;
	switch (InKind)
	{
		case EVocalithAnswerKind::Recognition:
			VocalithJson::JsonStringToSpeechRecognitionResponse(MoveTemp(InBody), Answer.Recognition);
			break;
		case EVocalithAnswerKind::Synthesis:
			VocalithJson::JsonStringToSpeechSynthesisResponse(MoveTemp(InBody), Answer.Synthesis);
			break;
		case EVocalithAnswerKind::Classification:
			VocalithJson::JsonStringToClassificationResponse(MoveTemp(InBody), Answer.Classification);
			break;
		case EVocalithAnswerKind::TextProcessing:
			VocalithJson::JsonStringToSpeechTextProcessingResponse(MoveTemp(InBody), Answer.TextProcessing);
			break;
		case EVocalithAnswerKind::SynthesisStreaming:
			Answer.StreamedContent = MoveTemp(InBody);
			break;
		case EVocalithAnswerKind::None:
			break;
	}
	return Answer;
}

int32 FVocalithAnswer::GetCode() const
{
	switch (Kind)
	{
		case EVocalithAnswerKind::Recognition:
			return Recognition.Code;
		case EVocalithAnswerKind::Synthesis:
			return Synthesis.Code;
		case EVocalithAnswerKind::Classification:
			return Classification.Code;
		case EVocalithAnswerKind::TextProcessing:
			return TextProcessing.Code;
		default:
			return -1;
	}
}
