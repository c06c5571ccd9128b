#include "Misc/AssertionMacros.h"

#include <cstdio>
#include <cstdlib>

namespace UE::Assert::Private
{
void OnCheckFailed(const char* Expression, const char* File, int Line)
{
	std::fprintf(stderr, "Assertion failed: %s [%s:%d]\n", Expression, File, Line);
	std::fflush(stderr);
	std::abort();
}

void OnEnsureFailed(const char* Expression, const char* File, int Line)
{
	std::fprintf(stderr, "Ensure condition failed: %s [%s:%d]\n", Expression, File, Line);
}
} // namespace UE::Assert::Private
