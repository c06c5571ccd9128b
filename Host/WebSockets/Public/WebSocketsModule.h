#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IWebSocket;

/**
 * Makes client WebSockets, ws:// and wss://. A wss:// server is verified against the system's
 * certificates and, as for HTTP, the file that VOCALITH_HTTP_CA_FILE names (a test's own authority).
 */
class WEBSOCKETS_API FWebSocketsModule : public IModuleInterface
{
public:
	/** The module, which must have been loaded (on the game thread) first, for example in a dependent module's StartupModule. */
	static FWebSocketsModule& Get();

	/**
	 * A new, unconnected socket for Url. Protocol, when not empty, is offered as the subprotocol;
	 * UpgradeHeaders are added to the opening handshake.
	 */
	TSharedRef<IWebSocket> CreateWebSocket(const FString& Url, const FString& Protocol = FString(), const TMap<FString, FString>& UpgradeHeaders = TMap<FString, FString>());
};
