#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpBase.h"

/**
 * The answer to a request. While the request is in flight the response grows on the game thread
 * between callbacks: the status code once the status line is in, the body as it arrives.
 */
class IHttpResponse : public IHttpBase
{
public:
	/** The HTTP status code, or 0 before the status line has arrived. */
	virtual int32 GetResponseCode() const = 0;
	/** The body received so far, decoded from UTF-8 (each call decodes it anew). */
	virtual FString GetContentAsString() const = 0;
};
