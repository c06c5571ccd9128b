#include "HttpModule.h"
#include "HttpManager.h"
#include "CurlHttpRequest.h"
#include "Modules/ModuleManager.h"

#include <curl/curl.h>

IMPLEMENT_MODULE(FHttpModule, HTTP)

namespace
{
// Every request asks for the module several times; the module manager's lookup is only needed once.
FHttpModule* StartedModule = nullptr;
} // namespace

FHttpModule& FHttpModule::Get()
{
	if (StartedModule != nullptr)
	{
		return *StartedModule;
	}
	return FModuleManager::LoadModuleChecked<FHttpModule>(TEXT("HTTP"));
}

void FHttpModule::StartupModule()
{
	curl_global_init(CURL_GLOBAL_DEFAULT);
	HttpManager = MakeUnique<FHttpManager>();
	StartedModule = this;
}

void FHttpModule::ShutdownModule()
{
	StartedModule = nullptr;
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
