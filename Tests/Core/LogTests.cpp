#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceHelper.h"
#include "Misc/OutputDeviceRedirector.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

DEFINE_LOG_CATEGORY_STATIC(LogCoreTest, Log, All);
DEFINE_LOG_CATEGORY_STATIC(LogCoreTestCompiledOut, Log, Warning);

namespace
{
struct FLine
{
	std::u16string Text;
	ELogVerbosity::Type Verbosity;
	std::u16string Category;
};

class FRecordingDevice : public FOutputDevice
{
public:
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
	{
		std::scoped_lock Lock(Mutex);
		Lines.push_back({V, Verbosity, *Category.ToString()});
	}

	std::vector<FLine> TakeLines()
	{
		std::scoped_lock Lock(Mutex);
		return MoveTemp(Lines);
	}

private:
	std::mutex Mutex;
	std::vector<FLine> Lines;
};

class LogTest : public testing::Test
{
protected:
	void SetUp() override
	{
		GLog->SetStandardErrorEnabled(false);
		GLog->AddOutputDevice(&Device);
		LogCoreTest.SetVerbosity(ELogVerbosity::Log);
	}

	void TearDown() override
	{
		GLog->RemoveOutputDevice(&Device);
		GLog->SetStandardErrorEnabled(true);
	}

	FRecordingDevice Device;
};
} // namespace

TEST_F(LogTest, LinesReachDevicesWithCategoryAndVerbosity)
{
	UE_LOG(LogCoreTest, Warning, TEXT("[%i] %s"), 500, TEXT("Server Internal Error."));
	const std::vector<FLine> Lines = Device.TakeLines();
	ASSERT_EQ(Lines.size(), 1u);
	EXPECT_EQ(Lines[0].Text, u"[500] Server Internal Error.");
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Warning);
	EXPECT_EQ(Lines[0].Category, u"LogCoreTest");
}

TEST_F(LogTest, LinesAboveTheCategoryVerbosityAreDropped)
{
	struct FCase
	{
		ELogVerbosity::Type CategoryVerbosity;
		std::vector<ELogVerbosity::Type> Expected;
	};
	const FCase Cases[] = {
		{ELogVerbosity::Log, {ELogVerbosity::Error, ELogVerbosity::Warning, ELogVerbosity::Display, ELogVerbosity::Log}},
		{ELogVerbosity::Warning, {ELogVerbosity::Error, ELogVerbosity::Warning}},
		{ELogVerbosity::NoLogging, {}},
		{ELogVerbosity::VeryVerbose, {ELogVerbosity::Error, ELogVerbosity::Warning, ELogVerbosity::Display, ELogVerbosity::Log, ELogVerbosity::Verbose, ELogVerbosity::VeryVerbose}},
	};
	for (const FCase& Case : Cases)
	{
		LogCoreTest.SetVerbosity(Case.CategoryVerbosity);
		UE_LOG(LogCoreTest, Error, TEXT("line"));
		UE_LOG(LogCoreTest, Warning, TEXT("line"));
		UE_LOG(LogCoreTest, Display, TEXT("line"));
		UE_LOG(LogCoreTest, Log, TEXT("line"));
		UE_LOG(LogCoreTest, Verbose, TEXT("line"));
		UE_LOG(LogCoreTest, VeryVerbose, TEXT("line"));
		std::vector<ELogVerbosity::Type> Seen;
		for (const FLine& Line : Device.TakeLines())
		{
			Seen.push_back(Line.Verbosity);
		}
		EXPECT_EQ(Seen, Case.Expected) << "category verbosity " << static_cast<int>(Case.CategoryVerbosity);
	}
}

TEST_F(LogTest, CompileTimeVerbosityCapsTheCategory)
{
	LogCoreTestCompiledOut.SetVerbosity(ELogVerbosity::All);
	EXPECT_EQ(LogCoreTestCompiledOut.GetVerbosity(), ELogVerbosity::Warning);
	UE_LOG(LogCoreTestCompiledOut, Log, TEXT("compiled out"));
	EXPECT_TRUE(Device.TakeLines().empty());
}

TEST_F(LogTest, EveryThreadsLinesArrive)
{
	constexpr int32 NumThreads = 4;
	constexpr int32 NumLines = 200;
	std::vector<std::thread> Threads;
	for (int32 ThreadIndex = 0; ThreadIndex < NumThreads; ++ThreadIndex)
	{
		Threads.emplace_back(
			[ThreadIndex]
			{
				for (int32 LineIndex = 0; LineIndex < NumLines; ++LineIndex)
				{
					UE_LOG(LogCoreTest, Log, TEXT("%i:%i"), ThreadIndex, LineIndex);
				}
			});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Device.TakeLines().size(), static_cast<SIZE_T>(NumThreads * NumLines));
}

TEST(LogFormat, StandardErrorLinesFollowTheEngine)
{
	struct FCase
	{
		ELogVerbosity::Type Verbosity;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{ELogVerbosity::Log, TEXT("LogTemp: text")},
		{ELogVerbosity::Warning, TEXT("LogTemp: Warning: text")},
		{ELogVerbosity::Error, TEXT("LogTemp: Error: text")},
		{ELogVerbosity::Display, TEXT("LogTemp: Display: text")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(std::u16string(*FOutputDeviceHelper::FormatLogLine(Case.Verbosity, FName(TEXT("LogTemp")), TEXT("text"))), std::u16string(Case.Expected));
	}
}
