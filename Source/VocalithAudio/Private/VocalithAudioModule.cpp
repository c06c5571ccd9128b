#include "VocalithAudioModule.h"

#include "Modules/ModuleManager.h"

void FVocalithAudioModule::StartupModule()
{
}

void FVocalithAudioModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVocalithAudioModule, VocalithAudio)
