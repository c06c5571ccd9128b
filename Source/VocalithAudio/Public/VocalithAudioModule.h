// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

/** The audio file library module's object. The module needs no work at start-up or shut-down. */
class FVocalithAudioModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
};
