#pragma once

#include "CoreTypes.h"

#include <atomic>

/** An atomic flag with the engine's interface. */
class FThreadSafeBool
{
public:
	FThreadSafeBool(bool bInValue = false)
	    : bValue(bInValue)
	{
	}

	FThreadSafeBool(const FThreadSafeBool&) = delete;

	operator bool() const
	{
		return bValue.load();
	}

	FThreadSafeBool& operator=(bool bInValue)
	{
		bValue.store(bInValue);
		return *this;
	}

	/** Sets the flag and returns its old value. */
	bool AtomicSet(bool bInValue)
	{
		return bValue.exchange(bInValue);
	}

private:
	std::atomic<bool> bValue;
};
