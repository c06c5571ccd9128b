#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

struct CORE_API FOutputDeviceHelper
{
	/**
	 * A line as the standard error device writes it: "Category: Verbosity: Message", except that
	 * lines at Log verbosity leave the verbosity out ("LogTemp: text"), as the engine does.
	 */
	static FString FormatLogLine(ELogVerbosity::Type Verbosity, const FName& Category, const TCHAR* Message);
};
