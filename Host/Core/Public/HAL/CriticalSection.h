#pragma once

#include "CoreTypes.h"

#include <mutex>

/** A recursive mutex: the thread that holds it may lock it again. Prefer FScopeLock to calling Lock and Unlock. */
class FCriticalSection
{
public:
	FCriticalSection() = default;
	FCriticalSection(const FCriticalSection&) = delete;
	FCriticalSection& operator=(const FCriticalSection&) = delete;

	void Lock()
	{
		Mutex.lock();
	}

	/** Takes the lock if it is free (or already held by this thread); never waits. */
	bool TryLock()
	{
		return Mutex.try_lock();
	}

	void Unlock()
	{
		Mutex.unlock();
	}

private:
	std::recursive_mutex Mutex;
};
