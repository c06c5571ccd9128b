// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/Guid.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "VocalithAnswer.h"

/**
 * The HTTP completions being turned into answers, in the order they arrived. Each body is decoded on
 * a worker, which touches nothing but the finished response it was handed (and lets go of it there);
 * the answer comes back in a game-thread task that holds only a weak pointer, so answers of a queue
 * that is gone are dropped. Answers are delivered in arrival order, each once every earlier one has
 * had its turn, and freed on a worker after their delegate. Game thread only.
 */
class FVocalithAnswerQueue : public TSharedFromThis<FVocalithAnswerQueue, ESPMode::ThreadSafe>
{
public:
	/** Gets the answer and whether the request was cancelled meanwhile (the answer is then empty). */
	using FDeliver = TUniqueFunction<void(FVocalithAnswer& Answer, bool bCancelled)>;

	/** Decodes the finished response's body on a worker as an answer of the kind; None: an answer with nothing to decode. */
	void Add(const FGuid& InRequestID, EVocalithAnswerKind InKind, FHttpResponsePtr InResponse, FDeliver InDeliver);

	/** True while the request's answer waits to be delivered (being decoded, or behind an earlier one). */
	bool Contains(const FGuid& InRequestID) const;

	/** Drops the request's answer if it has not been delivered yet; it is delivered empty, as cancelled, in its turn. */
	void Cancel(const FGuid& InRequestID);

	/** Delivers nothing more, whatever is still being decoded (the owner is going). */
	void Detach();

private:
	struct FPending
	{
		FGuid RequestID;
		bool bDecoded = false;
		bool bCancelled = false;
		FVocalithAnswer Answer;
		FDeliver Deliver;
	};

	/** Takes the decoded answer over unless its request was cancelled meanwhile; returns whether it did. */
	bool Arrive(const FGuid& InRequestID, FVocalithAnswer& InOutAnswer);
	void DeliverReady();

	TArray<FPending> Pending;
	bool bDetached = false;
	bool bDelivering = false;
};
