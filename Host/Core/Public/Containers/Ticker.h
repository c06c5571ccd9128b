#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

#include <mutex>
#include <vector>

/** Fired with the time since the last tick; true keeps the delegate, false removes it. */
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

/**
 * Delegates fired by the thread that ticks the ticker; the core ticker is ticked on the game
 * thread by the host loop. A delegate fires on the first tick at which its delay has passed since
 * it was added or last fired (a delay of 0: every tick). Adding and removing work from any thread;
 * a removed delegate never fires again, and removing one while it fires waits for it to return.
 * A delegate added between ticks counts its delay from the moment it was added, as it does in the
 * engine, which ticks the ticker every frame, even when the last tick was long before.
 */
class CORE_API FTSTicker
{
public:
	struct FElement;
	using FDelegateHandle = TWeakPtr<FElement>;

	/** The ticker of the game thread. */
	static FTSTicker& GetCoreTicker();

	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function);

	/** Removes the delegate of Handle; a handle already removed or empty is ignored. */
	static void RemoveTicker(FDelegateHandle Handle);

	/** Advances the ticker's clock by DeltaTime and fires every delegate that is due. */
	void Tick(float DeltaTime);

	/** Host only: seconds of the ticker's clock until the next delegate is due; negative when none is. */
	double GetSecondsUntilNextFire() const;

	/** Host only: seconds on the platform clock since the last tick began; 0 before the first tick. */
	double GetSecondsSinceLastTick() const;

private:
	mutable std::mutex Mutex;
	std::vector<TSharedPtr<FElement>> Elements;
	double CurrentTime = 0.0;
	/** The platform time at which the last tick began; negative before the first tick. */
	double LastTickPlatformSeconds = -1.0;
};
