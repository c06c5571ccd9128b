#pragma once

#include "CoreTypes.h"
#include "Async/TaskGraphInterfaces.h"
#include "Templates/Function.h"

/**
 * Runs Function on the named thread and returns at once. GameThread work is queued and runs when
 * the host loop ticks, one task at a time, in the order queued. Background work gets a worker of
 * its own at once: the pool grows while all its workers are busy, so long-running tasks never
 * starve the others. Tasks cannot be cancelled; at process exit, background tasks still running
 * are left to end with the process, and tasks not yet started never run.
 */
CORE_API void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);
