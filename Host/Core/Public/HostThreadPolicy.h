#pragma once

#include "CoreTypes.h"

/**
 * Makes the calling background thread give way to the game thread, as the engine's background
 * threads do: under Linux's batch policy a thread that wakes never takes the core from a running
 * thread of the normal policy, so that handing work to it (a decode, a frame to send) does not hold
 * the game thread's task up while the woken thread runs on its core.
 */
CORE_API void GiveWayToTheGameThread();
