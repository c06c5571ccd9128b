#pragma once

#include "CoreTypes.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

#include <atomic>

/** A named log category with a run-time verbosity; lines above it are dropped. Thread-safe. */
struct CORE_API FLogCategoryBase
{
	FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);

	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	/** Whether a line of this verbosity is dropped. Fatal lines never are. */
	bool IsSuppressed(ELogVerbosity::Type InVerbosity) const
	{
		return InVerbosity != ELogVerbosity::Fatal && InVerbosity > Verbosity.load(std::memory_order_relaxed);
	}

	const FName& GetCategoryName() const
	{
		return CategoryName;
	}

	ELogVerbosity::Type GetVerbosity() const
	{
		return Verbosity.load(std::memory_order_relaxed);
	}

	/** Sets the run-time verbosity, capped at the category's compile-time verbosity. */
	void SetVerbosity(ELogVerbosity::Type InVerbosity);

private:
	const FName CategoryName;
	const ELogVerbosity::Type CompileTimeVerbosity;
	std::atomic<ELogVerbosity::Type> Verbosity;
};

/** A category whose lines above InCompileTimeVerbosity are not even compiled; its verbosity never exceeds that. */
template<ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity>
struct FLogCategory : public FLogCategoryBase
{
	static constexpr ELogVerbosity::Type CompileTimeVerbosity = InCompileTimeVerbosity;

	explicit FLogCategory(const TCHAR* InCategoryName)
		: FLogCategoryBase(InCategoryName, InDefaultVerbosity, InCompileTimeVerbosity)
	{
	}
};
