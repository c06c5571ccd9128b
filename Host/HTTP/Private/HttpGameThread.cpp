#include "HttpGameThread.h"
#include "HostLoop.h"

#include <limits>

namespace UE::HTTP::Private
{
void PostToGameThread(TUniqueFunction<void()> Task)
{
	FHostLoop::Get().Post(MoveTemp(Task));
}

void TickGameThreadUntil(TFunction<bool()> Condition)
{
	FHostLoop::Get().TickUntil(Condition, std::numeric_limits<double>::infinity());
}
} // namespace UE::HTTP::Private
