#include "WebSocketsModule.h"

#include "BeastWebSocket.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FWebSocketsModule, WebSockets)

FWebSocketsModule& FWebSocketsModule::Get()
{
	return FModuleManager::LoadModuleChecked<FWebSocketsModule>(TEXT("WebSockets"));
}

TSharedRef<IWebSocket> FWebSocketsModule::CreateWebSocket(const FString& Url, const FString& Protocol, const TMap<FString, FString>& UpgradeHeaders)
{
	return FBeastWebSocket::Create(Url, Protocol, UpgradeHeaders);
}
