#pragma once

#include "CoreTypes.h"

#include <atomic>

/** An atomic integer with the engine's interface. */
class FThreadSafeCounter
{
public:
	typedef int32 IntegerType;

	FThreadSafeCounter() = default;

	FThreadSafeCounter(const FThreadSafeCounter& InOther)
	    : Counter(InOther.GetValue())
	{
	}

	FThreadSafeCounter(int32 InValue)
	    : Counter(InValue)
	{
	}

	FThreadSafeCounter& operator=(const FThreadSafeCounter&) = delete;

	/** Returns the new value. */
	int32 Increment()
	{
		return Counter.fetch_add(1) + 1;
	}

	/** Returns the new value. */
	int32 Decrement()
	{
		return Counter.fetch_sub(1) - 1;
	}

	/** Returns the old value. */
	int32 Add(int32 Amount)
	{
		return Counter.fetch_add(Amount);
	}

	/** Returns the old value. */
	int32 Subtract(int32 Amount)
	{
		return Counter.fetch_sub(Amount);
	}

	/** Returns the old value. */
	int32 Set(int32 InValue)
	{
		return Counter.exchange(InValue);
	}

	/** Sets zero and returns the old value. */
	int32 Reset()
	{
		return Counter.exchange(0);
	}

	int32 GetValue() const
	{
		return Counter.load();
	}

private:
	std::atomic<int32> Counter{0};
};
