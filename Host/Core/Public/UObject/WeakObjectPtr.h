#pragma once

#include "CoreTypes.h"

class UObject;

/**
 * Refers to an object without keeping it alive. Objects enter the liveness registry when they are
 * constructed and leave it when they are marked as garbage or destroyed; from then on Get() returns
 * null, even if a new object later takes the same address. Safe to query from any thread.
 */
struct CORE_API FWeakObjectPtr
{
	FWeakObjectPtr() = default;
	FWeakObjectPtr(const UObject* InObject);

	/** The object, or null when it is gone (or never was). */
	UObject* Get() const;

	bool IsValid() const;

	/** True when the pointer once referred to an object that is now gone. */
	bool IsStale() const;

	void Reset();

	bool operator==(const FWeakObjectPtr& Other) const;

	/** Adds a newly constructed object to the liveness registry; called by UObject's constructor. */
	static void RegisterObject(const UObject* InObject);

	/** Removes an object from the liveness registry; every weak pointer to it then reads null. */
	static void UnregisterObject(const UObject* InObject);

private:
	const UObject* Object = nullptr;
	uint64 SerialNumber = 0;
};
