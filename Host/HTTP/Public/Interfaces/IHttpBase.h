#pragma once

#include "CoreMinimal.h"

/** Where a request is in its life. */
namespace EHttpRequestStatus
{
enum Type
{
	/** Created or reset, not yet started. */
	NotStarted,
	/** Started and not yet completed. */
	Processing,
	/** Completed without a whole response: cancelled, timed out or cut short. */
	Failed,
	/** Completed without any response: the server could not be reached. */
	Failed_ConnectionError,
	/** Completed with a whole response, whatever its status code. */
	Succeeded
};

HTTP_API const TCHAR* ToString(Type Status);
} // namespace EHttpRequestStatus

/** What requests and responses share: an address, headers and a body. */
class IHttpBase
{
public:
	virtual ~IHttpBase() = default;

	virtual FString GetURL() const = 0;
	/** The header's value, or empty text when it is absent. Names match ignoring letter case. */
	virtual FString GetHeader(const FString& HeaderName) const = 0;
	/** Every header as "Name: Value". */
	virtual TArray<FString> GetAllHeaders() const = 0;
	virtual FString GetContentType() const = 0;
	virtual int32 GetContentLength() const = 0;
	virtual const TArray<uint8>& GetContent() const = 0;
};
