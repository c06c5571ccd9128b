#include "VocalithSubSystemModule.h"

#include "Modules/ModuleManager.h"

void FVocalithSubSystemModule::StartupModule()
{
}

void FVocalithSubSystemModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVocalithSubSystemModule, VocalithSubSystem)
