#include "Async/Async.h"

#include "BackgroundWorkerPool.h"
#include "HostLoop.h"

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	if (Thread == ENamedThreads::GameThread)
	{
		FHostLoop::Get().Post(MoveTemp(Function));
	}
	else
	{
		FBackgroundWorkerPool::Get().Enqueue(MoveTemp(Function));
	}
}
