#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpBase.h"

class IHttpRequest;
class IHttpResponse;

typedef TSharedPtr<IHttpRequest, ESPMode::ThreadSafe> FHttpRequestPtr;
typedef TSharedPtr<IHttpResponse, ESPMode::ThreadSafe> FHttpResponsePtr;
typedef TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FHttpRequestRef;
typedef TSharedRef<IHttpResponse, ESPMode::ThreadSafe> FHttpResponseRef;

/** (request, response or null, connected): exactly once per started request, on the game thread. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestCompleteDelegate, FHttpRequestPtr, FHttpResponsePtr, bool);
/** (request, bytes sent, bytes received): on the game thread, at most once per tick while data moves. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestProgressDelegate, FHttpRequestPtr, int32, int32);
/** (request, header name, header value): on the game thread, once per response header. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestHeaderReceivedDelegate, FHttpRequestPtr, const FString&, const FString&);

/**
 * One HTTP request. Set it up, then ProcessRequest(); its callbacks run on the game thread when the
 * host loop ticks. A finished request may be set up and started again.
 */
class IHttpRequest : public IHttpBase, public TSharedFromThis<IHttpRequest, ESPMode::ThreadSafe>
{
public:
	/** The verb, "GET" unless set. */
	virtual FString GetVerb() const = 0;
	virtual void SetVerb(const FString& Verb) = 0;
	/** The address, used as given; must be set before ProcessRequest. */
	virtual void SetURL(const FString& URL) = 0;
	virtual void SetContent(const TArray<uint8>& ContentPayload) = 0;
	virtual void SetContent(TArray<uint8>&& ContentPayload) = 0;
	/** The body as UTF-8 text. */
	virtual void SetContentAsString(const FString& ContentString) = 0;
	/** Replaces an earlier value of the same header. */
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) = 0;
	/** Limits the whole request (connection, upload and the entire response) to this many seconds. */
	virtual void SetTimeout(float InTimeoutSecs) = 0;
	/** Goes back to the module's default limit. */
	virtual void ClearTimeout() = 0;

	/**
	 * Starts the request; false when it cannot start (no address, or already in flight). The
	 * completion delegate runs once in every case, a refused start included.
	 */
	virtual bool ProcessRequest() = 0;
	/** Stops a request in flight; its completion follows with the connected flag false. */
	virtual void CancelRequest() = 0;

	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() = 0;
	virtual FHttpRequestProgressDelegate& OnRequestProgress() = 0;
	virtual FHttpRequestHeaderReceivedDelegate& OnHeaderReceived() = 0;

	virtual EHttpRequestStatus::Type GetStatus() const = 0;
	/** The response so far: present from the start of the request, null after a failure without one. */
	virtual const FHttpResponsePtr GetResponse() const = 0;
	/** Seconds since the start, frozen at completion. */
	virtual float GetElapsedTime() const = 0;
};
