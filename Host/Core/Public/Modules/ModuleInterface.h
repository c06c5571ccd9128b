#pragma once

#include "CoreTypes.h"

/** A module's object: one per loaded module, made by the factory that IMPLEMENT_MODULE registers. */
class IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;

	/** Runs once, right after the module is loaded: load the modules this one needs here. */
	virtual void StartupModule()
	{
	}

	/** Runs when the module is unloaded, or at exit in the reverse order of loading. */
	virtual void ShutdownModule()
	{
	}

	virtual bool SupportsDynamicReloading()
	{
		return true;
	}

	/** When false, the module is left loaded at exit and ShutdownModule is not called then. */
	virtual bool SupportsAutomaticShutdown()
	{
		return true;
	}

	virtual bool IsGameModule() const
	{
		return false;
	}
};
