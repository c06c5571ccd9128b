#pragma once

#include "HAL/Platform.h"

/** How a shared pointer counts its references. ThreadSafe counts atomically and is the default. */
enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1
};

template<typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;

template<typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;

template<typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;

template<typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedFromThis;
