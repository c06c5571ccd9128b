#include "WebSocketsModule.h"

#include "BeastWebSocket.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FWebSocketsModule, WebSockets)

FWebSocketsModule& FWebSocketsModule::Get()
{
	// As in the engine, Get never loads: the module must have been loaded on the game thread before.
	FWebSocketsModule* const LoadedModule = FModuleManager::GetModulePtr<FWebSocketsModule>(TEXT("WebSockets"));
	check(LoadedModule != nullptr);
	return *LoadedModule;
}

TSharedRef<IWebSocket> FWebSocketsModule::CreateWebSocket(const FString& Url, const FString& Protocol, const TMap<FString, FString>& UpgradeHeaders)
{
	return FBeastWebSocket::Create(Url, Protocol, UpgradeHeaders);
}
