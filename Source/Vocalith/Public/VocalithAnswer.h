// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "VocalithType.h"

/** Which of the manager's HTTP answers a response is, named by its request's "Protocol" header. */
enum class EVocalithAnswerKind : uint8
{
	None,
	Recognition,
	Synthesis,
	Classification,
	TextProcessing,
	SynthesisStreaming
};

/**
 * An HTTP answer's body turned into what its delegate carries: the record of its kind (the other
 * records keep their defaults) or, for a streamed synthesis, the whole body as text. Made on any
 * thread, owned by one thread at a time.
 */
struct VOCALITH_API FVocalithAnswer
{
	EVocalithAnswerKind Kind = EVocalithAnswerKind::None;
	FPaddleSpeechRecognitionResponse Recognition;
	FPaddleSpeechSynthesisResponse Synthesis;
	FPaddleSpeechClassificationResponse Classification;
	FPaddleSpeechTextProcessingResponse TextProcessing;
	FString StreamedContent;

	/** The "Protocol" header value of the kind's requests; empty text for None. */
	static const TCHAR* GetProtocol(EVocalithAnswerKind InKind);

	/** The kind a "Protocol" header value names (letter case ignored, equal length); None for any other value. */
	static EVocalithAnswerKind KindOfProtocol(const FString& InProtocol);

	/** The body, taken over, decoded as an answer of the kind; any thread. */
	static FVocalithAnswer Decode(EVocalithAnswerKind InKind, FString&& InBody);

	/** The envelope code the completion's log line reports; -1 for a streamed synthesis or no answer. */
	int32 GetCode() const;
};
