#include "VocalithModule.h"

#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(VocalithLog);

void FVocalithModule::StartupModule()
{
}

void FVocalithModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVocalithModule, Vocalith)
