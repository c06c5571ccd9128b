#include "HttpModule.h"
#include "HttpManager.h"
#include "CurlHttpRequest.h"
#include "Modules/ModuleManager.h"

#include <curl/curl.h>

IMPLEMENT_MODULE(FHttpModule, HTTP)

FHttpModule& FHttpModule::Get()
{
	return FModuleManager::LoadModuleChecked<FHttpModule>(TEXT("HTTP"));
}

void FHttpModule::StartupModule()
{
	curl_global_init(CURL_GLOBAL_DEFAULT);
	HttpManager = MakeUnique<FHttpManager>();
}

void FHttpModule::ShutdownModule()
{
	HttpManager.Reset();
	curl_global_cleanup();
}

TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FHttpModule::CreateRequest()
{
	return MakeShareable(new FCurlHttpRequest());
}

FHttpManager& FHttpModule::GetHttpManager()
{
	return *HttpManager;
}
