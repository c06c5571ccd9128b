#include "HttpGameThread.h"
#include "HostLoop.h"

namespace UE::HTTP::Private
{
	void PostToGameThread(TUniqueFunction<void()> Task)
	{
		FHostLoop::Get().Post(MoveTemp(Task));
	}

	void TickGameThreadUntil(TFunction<bool()> Condition)
	{
		constexpr double WaitSeconds = 60.0;
		while (!FHostLoop::Get().TickUntil(Condition, WaitSeconds))
		{
		}
	}
}
