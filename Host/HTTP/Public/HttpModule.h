#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "Interfaces/IHttpRequest.h"

class FHttpManager;

/**
 * The HTTP module: makes requests and owns the manager that drives them. TLS peers are always
 * verified against the system's certificates; the environment variable VOCALITH_HTTP_CA_FILE names
 * a further certificate file (for a test's own authority).
 */
class HTTP_API FHttpModule : public IModuleInterface
{
public:
	/** The module, loaded on first use. Not during shutdown. */
	static FHttpModule& Get();

	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	/** A new request, not yet started. */
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> CreateRequest();

	FHttpManager& GetHttpManager();

	/** The limit for requests without a timeout of their own, in seconds; 0 means none. */
	float GetHttpTimeout() const
	{
		return HttpTimeout;
	}

	void SetHttpTimeout(float TimeOutInSec)
	{
		HttpTimeout = TimeOutInSec;
	}

private:
	TUniquePtr<FHttpManager> HttpManager;
	float HttpTimeout = 0.0f;
};
