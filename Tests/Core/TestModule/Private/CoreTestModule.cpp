#include "CoreTestModule.h"

#include "Modules/ModuleManager.h"

class FCoreTestModule final : public ICoreTestModule
{
public:
	void StartupModule() override
	{
		++StartupCount;
	}

	void ShutdownModule() override
	{
		if (bShutdown)
		{
			*bShutdown = true;
		}
	}

	int32 GetStartupCount() const override
	{
		return StartupCount;
	}

	void SetShutdownFlag(bool* bOutShutdown) override
	{
		bShutdown = bOutShutdown;
	}

private:
	int32 StartupCount = 0;
	bool* bShutdown = nullptr;
};

IMPLEMENT_MODULE(FCoreTestModule, CoreTestModule)
