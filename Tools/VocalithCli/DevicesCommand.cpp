#include "CliConsole.h"
#include "CliHost.h"
#include "CliText.h"
#include "Commands.h"
#include "VocalithSubSystem.h"

FCommandOutcome RunDevices(const FCliHost& InHost, const FCliConsole& InConsole)
{
	const TArray<FVocalithCaptureDevice> Devices = InHost.GetSubSystem().GetCaptureDevices();
	for (const FVocalithCaptureDevice& Device : Devices)
	{
		InConsole.PrintRecord(Device);
		InConsole.PrintLine(ToUtf8(Device.Name) + (Device.bIsDefault ? " (default)" : ""));
	}
	if (Devices.Num() == 0)
	{
		InConsole.PrintLine("(no capture devices)");
	}
	return FCommandOutcome::Success(std::to_string(Devices.Num()) + " capture devices");
}
