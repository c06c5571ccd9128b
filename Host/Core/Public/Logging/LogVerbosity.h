#pragma once

#include "CoreTypes.h"

namespace ELogVerbosity
{
/** How important a log line is; a category shows the lines at or above its verbosity. */
enum Type : uint8
{
	/** Only for a category's verbosity: show nothing. */
	NoLogging = 0,
	/** Always shown, then the process aborts. */
	Fatal,
	Error,
	Warning,
	Display,
	Log,
	Verbose,
	VeryVerbose,
	All = VeryVerbose
};
} // namespace ELogVerbosity

/** The verbosity's name as log lines show it ("Warning", "Log", ...). */
CORE_API const TCHAR* ToString(ELogVerbosity::Type Verbosity);
