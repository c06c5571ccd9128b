#include "Misc/OutputDeviceHelper.h"

FString FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message)
{
	if (Verbosity == ELogVerbosity::Log)
	{
		return FString::Printf(TEXT("%s: %s"), *Category.ToString(), Message);
	}
	return FString::Printf(TEXT("%s: %s: %s"), *Category.ToString(), ToString(Verbosity), Message);
}
