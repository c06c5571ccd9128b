#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpBase.h"

/**
 * The answer to a request. While the request is in flight the body grows on the HTTP thread; read
 * it in the request's callbacks (it stays put while they run) or once the request has finished, when
 * the status code is set too.
 */
class IHttpResponse : public IHttpBase
{
public:
	/** The HTTP status code once the request has finished; 0 before, progress callbacks included. */
	virtual int32 GetResponseCode() const = 0;
	/** The body received so far, decoded from UTF-8 (each call decodes it anew). */
	virtual FString GetContentAsString() const = 0;
};
