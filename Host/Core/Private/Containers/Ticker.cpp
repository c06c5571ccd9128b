#include "Containers/Ticker.h"
#include "HAL/PlatformTime.h"
#include "HostLoop.h"

#include <algorithm>
#include <atomic>

struct FTSTicker::FElement
{
	FTickerDelegate Delegate;
	double DelaySeconds = 0.0;
	double FireTime = 0.0;
	// Held while the delegate fires, so that a removal from another thread waits for it; recursive
	// because the delegate may remove itself.
	std::recursive_mutex FireMutex;
	std::atomic<bool> bRemoved = false;
};

FTSTicker& FTSTicker::GetCoreTicker()
{
	// Never destroyed: delegates may be removed until the process ends.
	static FTSTicker* const Instance = new FTSTicker();
	return *Instance;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	const TSharedPtr<FElement> Element = MakeShared<FElement>();
	Element->Delegate = InDelegate;
	Element->DelaySeconds = std::max(0.0, double(InDelay));
	std::scoped_lock Lock(Mutex);
	// The clock stands still between ticks, which in the host may be far apart: the time since the
	// last tick has already passed when the delegate comes, so its delay starts after it.
	const double SinceLastTick = LastTickPlatformSeconds < 0.0 ? 0.0 : std::max(0.0, FPlatformTime::Seconds() - LastTickPlatformSeconds);
	Element->FireTime = CurrentTime + SinceLastTick + Element->DelaySeconds;
	Elements.push_back(Element);
	return Element;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR*, float InDelay, TFunction<bool(float)> Function)
{
	return AddTicker(FTickerDelegate::CreateLambda(MoveTemp(Function)), InDelay);
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	if (const TSharedPtr<FElement> Element = Handle.Pin())
	{
		std::scoped_lock FireLock(Element->FireMutex);
		Element->bRemoved = true;
	}
}

void FTSTicker::Tick(float DeltaTime)
{
	std::vector<TSharedPtr<FElement>> Due;
	double Now = 0.0;
	{
		std::scoped_lock Lock(Mutex);
		LastTickPlatformSeconds = FPlatformTime::Seconds();
		CurrentTime += double(DeltaTime);
		Now = CurrentTime;
		for (const TSharedPtr<FElement>& Element : Elements)
		{
			if (Element->FireTime <= Now)
			{
				Due.push_back(Element);
			}
		}
	}
	for (const TSharedPtr<FElement>& Element : Due)
	{
		const FHostTaskTimer Timer;
		{
			std::scoped_lock FireLock(Element->FireMutex);
			if (Element->bRemoved)
			{
				continue;
			}
			if (Element->Delegate.IsBound() && Element->Delegate.Execute(DeltaTime))
			{
				Element->FireTime = Now + Element->DelaySeconds;
			}
			else
			{
				Element->bRemoved = true;
			}
		}
		FHostLoop::Get().RecordTask(Timer.Stop());
	}
	// Removed delegates, and what they captured, go here on the ticking thread.
	std::vector<TSharedPtr<FElement>> Removed;
	{
		std::scoped_lock Lock(Mutex);
		const auto FirstRemoved = std::stable_partition(Elements.begin(), Elements.end(), [](const TSharedPtr<FElement>& Element)
			{
				return !Element->bRemoved;
			});
		Removed.assign(std::make_move_iterator(FirstRemoved), std::make_move_iterator(Elements.end()));
		Elements.erase(FirstRemoved, Elements.end());
	}
}

double FTSTicker::GetSecondsUntilNextFire() const
{
	std::scoped_lock Lock(Mutex);
	double Next = -1.0;
	for (const TSharedPtr<FElement>& Element : Elements)
	{
		if (!Element->bRemoved)
		{
			const double Seconds = std::max(0.0, Element->FireTime - CurrentTime);
			Next = Next < 0.0 ? Seconds : std::min(Next, Seconds);
		}
	}
	return Next;
}

double FTSTicker::GetSecondsSinceLastTick() const
{
	std::scoped_lock Lock(Mutex);
	return LastTickPlatformSeconds < 0.0 ? 0.0 : FPlatformTime::Seconds() - LastTickPlatformSeconds;
}
