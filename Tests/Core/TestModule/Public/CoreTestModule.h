#pragma once

#include "CoreTypes.h"
#include "Modules/ModuleInterface.h"

/** What the module manager tests ask of the module they load by name; header-only, so they need not link it. */
class ICoreTestModule : public IModuleInterface
{
public:
	virtual int32 GetStartupCount() const = 0;

	/** Where ShutdownModule records that it ran. */
	virtual void SetShutdownFlag(bool* bOutShutdown) = 0;
};
