#pragma once

#include <csignal>

/** Catches Ctrl-C while it lives, so that a command can end its work in order instead of dying. */
class FInterruptWatch
{
public:
	FInterruptWatch();
	~FInterruptWatch();

	FInterruptWatch(const FInterruptWatch&) = delete;
	FInterruptWatch& operator=(const FInterruptWatch&) = delete;

	/** Whether Ctrl-C was pressed since the watch began. */
	bool IsInterrupted() const;

private:
	struct sigaction Previous
	{
	};
};
