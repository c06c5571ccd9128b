// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithSubSystemModule.h"

#include "Modules/ModuleManager.h"

void FVocalithSubSystemModule::StartupModule()
{
}

void FVocalithSubSystemModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVocalithSubSystemModule, VocalithSubSystem)
