#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

/** The category of the Json module's own log lines (misread fields and values). */
JSON_API DECLARE_LOG_CATEGORY_EXTERN(LogJson, Log, All);
