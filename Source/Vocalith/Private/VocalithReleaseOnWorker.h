// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "Async/Async.h"

/**
 * Frees what Value holds on a background worker, for the game thread's sake: giving a big record
 * or text back to the system takes a fraction of a millisecond per megabyte.
 */
template<typename ValueType>
void ReleaseOnWorker(ValueType Value)
{
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [Spent = MoveTemp(Value)]() {});
}
