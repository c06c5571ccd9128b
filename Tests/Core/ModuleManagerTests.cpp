#include "CoreTestModule.h"
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const TCHAR* const TestModuleName = TEXT("CoreTestModule");
}

// CoreTests does not link the module's library: the manager has to find lib<Name>.so beside the
// program and load it.
TEST(ModuleManager, LoadsByNameAndStartsOnce)
{
	FModuleManager& Manager = FModuleManager::Get();
	ICoreTestModule& Module = FModuleManager::LoadModuleChecked<ICoreTestModule>(TestModuleName);
	EXPECT_EQ(&Manager.LoadModuleChecked(TestModuleName), &Module);
	EXPECT_EQ(FModuleManager::GetModulePtr<ICoreTestModule>(TestModuleName), &Module);
	EXPECT_TRUE(Manager.IsModuleLoaded(TestModuleName));
	EXPECT_EQ(Module.GetStartupCount(), 1);
	EXPECT_TRUE(Module.SupportsAutomaticShutdown());
	EXPECT_FALSE(Module.IsGameModule());

	bool bShutdown = false;
	Module.SetShutdownFlag(&bShutdown);
	EXPECT_TRUE(Manager.UnloadModule(TestModuleName));
	EXPECT_TRUE(bShutdown);
	EXPECT_FALSE(Manager.IsModuleLoaded(TestModuleName));
	EXPECT_FALSE(Manager.UnloadModule(TestModuleName));

	EXPECT_EQ(FModuleManager::LoadModulePtr<ICoreTestModule>(TestModuleName)->GetStartupCount(), 1);
}

TEST(ModuleManager, UnknownModules)
{
	EXPECT_EQ(FModuleManager::Get().LoadModule(TEXT("NoSuchModule")), nullptr);
	EXPECT_EQ(FModuleManager::GetModulePtr<IModuleInterface>(TEXT("NoSuchModule")), nullptr);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(FModuleManager::LoadModuleChecked<IModuleInterface>(TEXT("NoSuchModule")), "Unable to load module 'NoSuchModule'");
}

// In the engine only the game thread loads modules: any other thread finds a module only once
// it is loaded, and LoadModuleChecked there fails for one that is not.
TEST(ModuleManager, OffTheGameThreadOnlyALoadedModuleIsFound)
{
	FModuleManager& Manager = FModuleManager::Get();
	Manager.UnloadModule(TestModuleName);
	auto LoadOnWorker = [&Manager]()
	{
		IModuleInterface* Found = nullptr;
		std::thread([&]()
			{
				Found = Manager.LoadModule(TestModuleName);
			})
			.join();
		return Found;
	};

	EXPECT_EQ(LoadOnWorker(), nullptr);
	EXPECT_FALSE(Manager.IsModuleLoaded(TestModuleName));
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(std::thread([]()
					 {
						 FModuleManager::LoadModuleChecked<ICoreTestModule>(TestModuleName);
					 })
					 .join(),
		"Unable to load module 'CoreTestModule' off the game thread");

	IModuleInterface& Loaded = Manager.LoadModuleChecked(TestModuleName);
	EXPECT_EQ(LoadOnWorker(), &Loaded);
}
