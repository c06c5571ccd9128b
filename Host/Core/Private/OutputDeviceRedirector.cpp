#include "Misc/OutputDeviceRedirector.h"

#include "Containers/StringConv.h"
#include "Misc/OutputDeviceHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool IsStandardErrorWanted()
{
	const char* Setting = std::getenv("VOCALITH_LOG_STDERR");
	return Setting == nullptr || std::strcmp(Setting, "0") != 0;
}
} // namespace

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	// Never destroyed: background threads may still log while the process exits.
	static FOutputDeviceRedirector* const Instance = new FOutputDeviceRedirector();
	return Instance;
}

FOutputDeviceRedirector::FOutputDeviceRedirector()
	: bStandardErrorEnabled(IsStandardErrorWanted())
{
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* OutputDevice)
{
	std::scoped_lock Lock(Mutex);
	if (OutputDevice && std::find(OutputDevices.begin(), OutputDevices.end(), OutputDevice) == OutputDevices.end())
	{
		OutputDevices.push_back(OutputDevice);
	}
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* OutputDevice)
{
	std::scoped_lock Lock(Mutex);
	std::erase(OutputDevices, OutputDevice);
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* OutputDevice) const
{
	std::scoped_lock Lock(Mutex);
	return std::find(OutputDevices.begin(), OutputDevices.end(), OutputDevice) != OutputDevices.end();
}

void FOutputDeviceRedirector::SetStandardErrorEnabled(bool bInEnabled)
{
	bStandardErrorEnabled.store(bInEnabled);
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::scoped_lock Lock(Mutex);
	if (bStandardErrorEnabled.load())
	{
		const FString Line = FOutputDeviceHelper::FormatLogLine(Verbosity, Category, V);
		const FTCHARToUTF8 Utf8(*Line);
		std::fwrite(Utf8.Get(), 1, Utf8.Length(), stderr);
		std::fputc('\n', stderr);
	}
	// A copy, so that a device may add or remove devices while it handles the line.
	const std::vector<FOutputDevice*> Devices = OutputDevices;
	for (FOutputDevice* Device : Devices)
	{
		Device->Serialize(V, Verbosity, Category);
	}
}

void FOutputDeviceRedirector::Flush()
{
	std::scoped_lock Lock(Mutex);
	std::fflush(stderr);
	for (FOutputDevice* Device : OutputDevices)
	{
		Device->Flush();
	}
}
