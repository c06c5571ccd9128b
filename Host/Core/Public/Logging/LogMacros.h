#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"

#include <type_traits>

namespace UE::Logging::Private
{
/** Hands one formatted line to every output device (GLog). */
CORE_API void Log(const FLogCategoryBase& InCategory, ELogVerbosity::Type InVerbosity, const FString& InMessage);

/** Logs the line at Fatal verbosity, flushes every device and aborts. */
[[noreturn]] CORE_API void LogFatal(const FLogCategoryBase& InCategory, const FString& InMessage);
} // namespace UE::Logging::Private

/**
 * Declares a log category in a header; define it once with DEFINE_LOG_CATEGORY. To use it from
 * other modules, put the module's export macro in front:
 * `VOCALITH_API DECLARE_LOG_CATEGORY_EXTERN(VocalithLog, Log, All);`.
 */
#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                                \
	extern struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{                                                                                                                                    \
		FLogCategory##CategoryName()                                                                                                     \
			: FLogCategory(TEXT(#CategoryName))                                                                                          \
		{                                                                                                                                \
		}                                                                                                                                \
	} CategoryName

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName

/** A category private to one source file. */
#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                                 \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{                                                                                                                                    \
		FLogCategory##CategoryName()                                                                                                     \
			: FLogCategory(TEXT(#CategoryName))                                                                                          \
		{                                                                                                                                \
		}                                                                                                                                \
	} CategoryName

/**
 * Logs a printf-style line: `UE_LOG(VocalithLog, Warning, TEXT("[%i] %s"), Code, *Text)`. The
 * format is checked against the arguments by FString::Printf. A line above the category's
 * verbosity is dropped without formatting; a Fatal line aborts the process.
 */
#define UE_LOG(CategoryName, Verbosity, Format, ...)                                                                                       \
	do                                                                                                                                     \
	{                                                                                                                                      \
		if constexpr (::ELogVerbosity::Verbosity == ::ELogVerbosity::Fatal)                                                                \
		{                                                                                                                                  \
			::UE::Logging::Private::LogFatal(CategoryName, FString::Printf(Format __VA_OPT__(, ) __VA_ARGS__));                            \
		}                                                                                                                                  \
		else if constexpr (::ELogVerbosity::Verbosity <= std::decay_t<decltype(CategoryName)>::CompileTimeVerbosity)                       \
		{                                                                                                                                  \
			if (!CategoryName.IsSuppressed(::ELogVerbosity::Verbosity))                                                                    \
			{                                                                                                                              \
				::UE::Logging::Private::Log(CategoryName, ::ELogVerbosity::Verbosity, FString::Printf(Format __VA_OPT__(, ) __VA_ARGS__)); \
			}                                                                                                                              \
		}                                                                                                                                  \
	} while (0)

/** UE_LOG when Condition holds. */
#define UE_CLOG(Condition, CategoryName, Verbosity, Format, ...)                \
	do                                                                          \
	{                                                                           \
		if (Condition)                                                          \
		{                                                                       \
			UE_LOG(CategoryName, Verbosity, Format __VA_OPT__(, ) __VA_ARGS__); \
		}                                                                       \
	} while (0)
