#include "Logging/LogMacros.h"

#include "Misc/OutputDeviceRedirector.h"

#include <cstdlib>

namespace UE::Logging::Private
{
void Log(const FLogCategoryBase& InCategory, ELogVerbosity::Type InVerbosity, const FString& InMessage)
{
	FOutputDeviceRedirector::Get()->Serialize(*InMessage, InVerbosity, InCategory.GetCategoryName());
}

void LogFatal(const FLogCategoryBase& InCategory, const FString& InMessage)
{
	FOutputDeviceRedirector* Redirector = FOutputDeviceRedirector::Get();
	Redirector->Serialize(*InMessage, ELogVerbosity::Fatal, InCategory.GetCategoryName());
	Redirector->Flush();
	std::abort();
}
} // namespace UE::Logging::Private
