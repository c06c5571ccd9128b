#include "CoreGlobals.h"

#include "HostLoop.h"
#include "Misc/OutputDeviceRedirector.h"

FOutputDeviceRedirector* GLog = FOutputDeviceRedirector::Get();

DEFINE_LOG_CATEGORY(LogTemp);

bool IsInGameThread()
{
	return FHostLoop::Get().IsGameThread();
}
