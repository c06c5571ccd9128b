#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpBase.h"

/**
 * The answer to a request. While the request is in flight the body grows on the game thread
 * between callbacks; the status code is set only when the request has finished.
 */
class IHttpResponse : public IHttpBase
{
public:
	/** The HTTP status code once the request has finished; 0 before, progress callbacks included. */
	virtual int32 GetResponseCode() const = 0;
	/** The body received so far, decoded from UTF-8 (each call decodes it anew). */
	virtual FString GetContentAsString() const = 0;
};
