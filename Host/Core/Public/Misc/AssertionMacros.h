#pragma once

#include "HAL/Platform.h"

namespace UE::Assert::Private
{
/** Reports a failed check on standard error and aborts the process. */
[[noreturn]] CORE_API void OnCheckFailed(const char* Expression, const char* File, int Line);

/** Reports a failed ensure once per call site on standard error; execution goes on. */
CORE_API void OnEnsureFailed(const char* Expression, const char* File, int Line);
} // namespace UE::Assert::Private

/** Fatal in every build, as the engine's check in a development build. */
#define check(Expr)                                                          \
	do                                                                       \
	{                                                                        \
		if (!(Expr)) [[unlikely]]                                            \
		{                                                                    \
			::UE::Assert::Private::OnCheckFailed(#Expr, __FILE__, __LINE__); \
		}                                                                    \
	} while (0)

#define checkf(Expr, Format, ...) check(Expr)
#define verify(Expr) check(Expr)
#define checkNoEntry() ::UE::Assert::Private::OnCheckFailed("Enclosing block should never be called", __FILE__, __LINE__)

/** Evaluates to the expression's truth; a false one is reported but not fatal. */
#define ensure(Expr) \
	((Expr) ? true : (::UE::Assert::Private::OnEnsureFailed(#Expr, __FILE__, __LINE__), false))
#define ensureMsgf(Expr, Format, ...) ensure(Expr)
