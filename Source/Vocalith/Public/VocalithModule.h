#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

/** The status lines of HTTP completions and the microphone warnings go to this category. */
VOCALITH_API DECLARE_LOG_CATEGORY_EXTERN(VocalithLog, Log, All);

/** The core module's object. The module needs no work at start-up or shut-down. */
class FVocalithModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
};
