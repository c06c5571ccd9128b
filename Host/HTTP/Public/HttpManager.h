#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"

class FHttpTransferThread;

/** Why the caller flushes; Shutdown cancels what is in flight before waiting. */
enum class EHttpFlushReason : uint8
{
	Default,
	Background,
	Shutdown,
	FullFlush,
	Count
};

/**
 * Keeps every request in flight alive until its completion has run, and owns the transfer thread
 * that drives them all. Game thread only.
 */
class HTTP_API FHttpManager
{
public:
	FHttpManager();
	virtual ~FHttpManager();

	FHttpManager(const FHttpManager&) = delete;
	FHttpManager& operator=(const FHttpManager&) = delete;

	/** Ticks the host loop until no request is in flight. */
	void Flush(EHttpFlushReason FlushReason);

	/** True while the request is in flight (started and its completion not yet run). */
	bool IsValidRequest(const IHttpRequest* RequestPtr) const;

	void AddRequest(const FHttpRequestRef& Request);
	void RemoveRequest(const FHttpRequestRef& Request);

	/** The thread that moves the bytes of every request. */
	FHttpTransferThread& GetTransferThread();

private:
	TArray<FHttpRequestRef> Requests;
	TUniquePtr<FHttpTransferThread> TransferThread;
};
