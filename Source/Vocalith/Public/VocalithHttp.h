// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Interfaces/IHttpRequest.h"

namespace VocalithHttp
{
// Windows' winnt.h defines DELETE as a macro; the enumerator keeps its name, and the macro is restored after it.
#pragma push_macro("DELETE")
#undef DELETE
/** Request verbs; any other value is sent as "POST". */
enum class EHTTPVerbType : uint8
{
	POST = 0,
	PUT = 1,
	GET = 2,
	DELETE = 3
};
#pragma pop_macro("DELETE")

/** The three per-request callbacks of the transport's owner. The response may be null when a request failed. */
struct VOCALITH_API FHTTPDelegate
{
	FHttpRequestCompleteDelegate CompleteDelegate;
	FHttpRequestProgressDelegate ProgressDelegate;
	FHttpRequestHeaderReceivedDelegate HeaderReceivedDelegate;
};

/**
 * The plug-in's HTTP client. Each request gets a fresh identifier, sent as the header "RequestID"
 * (32 uppercase hexadecimal digits) and registered until its completion has been handled.
 * Callbacks arrive on the game thread; after this object is gone they are dropped. Game thread only.
 */
struct VOCALITH_API FHTTP : public TSharedFromThis<FHTTP, ESPMode::ThreadSafe>
{
public:
	/** A new transport owned by the returned pointer. */
	static TSharedPtr<FHTTP, ESPMode::ThreadSafe> CreateHTTPObject(FHTTPDelegate InDelegate);

	explicit FHTTP(FHTTPDelegate InDelegate);

	/** Sends a text body (as UTF-8; empty: no body). Returns the identifier, or the all-zero one when the request did not start. */
	FGuid Request(const FString& InURL, const FString& InContent, const TMap<FString, FString>& InHeaders, bool bFlush, EHTTPVerbType InVerb);
	/** The same with a time limit of its own for the whole request, instead of 15 seconds. */
	FGuid Request(const FString& InURL, const FString& InContent, const TMap<FString, FString>& InHeaders, bool bFlush, EHTTPVerbType InVerb, float InTimeoutSeconds);
	/** Sends a byte body (empty: no body). */
	FGuid Request(const FString& InURL, const TArray<uint8>& InContent, const TMap<FString, FString>& InHeaders, bool bFlush, EHTTPVerbType InVerb);

	/** True from a successful start until the completion is being handled. */
	bool IsValidRequest(const FGuid& InRequestID) const;
	/** Cancels a registered request; its completion follows with the connected flag false. */
	void CancelRequest(const FGuid& InRequestID);

	/** The requests in flight, by identifier. */
	TMap<FGuid, FHttpRequestPtr> RequestMap;
	FHTTPDelegate HTTPDelegate;

private:
	FGuid Request(const FString& InURL, const FString& InContentString, const TArray<uint8>& InContentBytes, const TMap<FString, FString>& InHeaders, bool bFlush, EHTTPVerbType InVerb, float InTimeoutSeconds);
	FString HTTPVerbToString(EHTTPVerbType InVerb);

	void OnRequestComplete(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully);
	void OnRequestProgress(FHttpRequestPtr InRequest, int32 BytesSent, int32 BytesReceived);
	void OnRequestHeaderReceived(FHttpRequestPtr InRequest, const FString& HeaderName, const FString& NewHeaderValue);
};
} // namespace VocalithHttp
