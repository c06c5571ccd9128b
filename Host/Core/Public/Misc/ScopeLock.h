#pragma once

#include "CoreTypes.h"
#include "HAL/CriticalSection.h"

/** Holds a critical section for the rest of the scope, or until Unlock. */
class FScopeLock
{
public:
	[[nodiscard]] explicit FScopeLock(FCriticalSection* InSynchObject)
		: SynchObject(InSynchObject)
	{
		check(SynchObject != nullptr);
		SynchObject->Lock();
	}

	FScopeLock(const FScopeLock&) = delete;
	FScopeLock& operator=(const FScopeLock&) = delete;

	~FScopeLock()
	{
		Unlock();
	}

	/** Releases the lock early; the destructor then does nothing. */
	void Unlock()
	{
		if (SynchObject)
		{
			SynchObject->Unlock();
			SynchObject = nullptr;
		}
	}

private:
	FCriticalSection* SynchObject;
};
