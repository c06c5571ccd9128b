// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithAudioModule.h"

#include "Modules/ModuleManager.h"

void FVocalithAudioModule::StartupModule()
{
}

void FVocalithAudioModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVocalithAudioModule, VocalithAudio)
