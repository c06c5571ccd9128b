#pragma once

#include "CoreTypes.h"

namespace ENamedThreads
{
/**
 * Where AsyncTask runs work. GameThread work runs on the game thread when the host loop ticks;
 * every other value runs on the background worker pool, whatever priority it names.
 */
enum Type : int32
{
	GameThread = 0,
	AnyThread,
	AnyHiPriThreadNormalTask,
	AnyHiPriThreadHiPriTask,
	AnyNormalThreadNormalTask,
	AnyNormalThreadHiPriTask,
	AnyBackgroundThreadNormalTask,
	AnyBackgroundHiPriTask
};
} // namespace ENamedThreads
