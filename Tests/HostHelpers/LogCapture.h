#pragma once

#include "CoreMinimal.h"
#include "CoreGlobals.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "HostText.h"

#include <mutex>
#include <string>
#include <vector>

namespace VocalithTest
{
struct FCapturedLine
{
	std::string Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::NoLogging;
	std::string Message;
};

/** Records every log line of one category while it exists. */
class FLogCapture final : public FOutputDevice
{
public:
	explicit FLogCapture(std::string InCategory)
		: Category(MoveTemp(InCategory))
	{
		GLog->AddOutputDevice(this);
	}

	~FLogCapture() override
	{
		GLog->RemoveOutputDevice(this);
	}

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& InCategory) override
	{
		std::string LineCategory = ToUtf8(InCategory.ToString());
		if (LineCategory != Category)
		{
			return;
		}
		std::lock_guard<std::mutex> Lock(Mutex);
		Lines.push_back(FCapturedLine{MoveTemp(LineCategory), Verbosity, ToUtf8(FString(V))});
	}

	std::vector<FCapturedLine> GetLines() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Lines;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Lines.clear();
	}

private:
	std::string Category;
	mutable std::mutex Mutex;
	std::vector<FCapturedLine> Lines;
};
} // namespace VocalithTest
