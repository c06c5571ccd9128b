// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

/** The status lines of HTTP completions and the microphone warnings go to this category. */
VOCALITH_API DECLARE_LOG_CATEGORY_EXTERN(VocalithLog, Log, All);

/**
 * The core module's object. Start-up loads the engine modules the plug-in uses (HTTP, WebSockets,
 * Voice) on the game thread; shut-down ends both streaming sessions and destroys the manager.
 */
class FVocalithModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
};
