#include "Logging/LogCategory.h"

#include <algorithm>

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	switch (Verbosity)
	{
		case ELogVerbosity::NoLogging:
			return TEXT("NoLogging");
		case ELogVerbosity::Fatal:
			return TEXT("Fatal");
		case ELogVerbosity::Error:
			return TEXT("Error");
		case ELogVerbosity::Warning:
			return TEXT("Warning");
		case ELogVerbosity::Display:
			return TEXT("Display");
		case ELogVerbosity::Log:
			return TEXT("Log");
		case ELogVerbosity::Verbose:
			return TEXT("Verbose");
		case ELogVerbosity::VeryVerbose:
			return TEXT("VeryVerbose");
	}
	return TEXT("UnknownVerbosity");
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: CategoryName(InCategoryName), CompileTimeVerbosity(InCompileTimeVerbosity), Verbosity(std::min(InDefaultVerbosity, InCompileTimeVerbosity))
{
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type InVerbosity)
{
	Verbosity.store(std::min(InVerbosity, CompileTimeVerbosity), std::memory_order_relaxed);
}
