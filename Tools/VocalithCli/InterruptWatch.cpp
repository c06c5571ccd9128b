#include "InterruptWatch.h"

namespace
{
volatile std::sig_atomic_t bInterrupted = 0;

void OnInterrupt(int)
{
	bInterrupted = 1;
}
} // namespace

FInterruptWatch::FInterruptWatch()
{
	bInterrupted = 0;
	struct sigaction Action
	{
	};
	Action.sa_handler = &OnInterrupt;
	sigemptyset(&Action.sa_mask);
	sigaction(SIGINT, &Action, &Previous);
}

FInterruptWatch::~FInterruptWatch()
{
	sigaction(SIGINT, &Previous, nullptr);
}

bool FInterruptWatch::IsInterrupted() const
{
	return bInterrupted != 0;
}
