#pragma once

#include "CoreMinimal.h"

namespace UE::HTTP::Private
{
/** Queues Task for the game thread's next tick; callable from any thread. */
void PostToGameThread(TUniqueFunction<void()> Task);

/** Ticks the game thread's loop until Condition holds. */
void TickGameThreadUntil(TFunction<bool()> Condition);
} // namespace UE::HTTP::Private
