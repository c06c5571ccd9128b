#include "RequestWork.h"

namespace VocalithServer
{
FRequestWork::FRequestWork(std::atomic<int>& InWaiting)
	: Waiting(&InWaiting), bQueued(true)
{
	Waiting->fetch_add(1);
}

FRequestWork::~FRequestWork()
{
	LeaveQueue();
}

std::shared_ptr<FRequestWork> FRequestWork::TryQueue(std::atomic<int>& Waiting, int Limit)
{
	// Counted first, so that two requests arriving together cannot both take the last place.
	std::shared_ptr<FRequestWork> Work(new FRequestWork(Waiting));
	if (Waiting.load() > Limit)
	{
		return nullptr;
	}
	return Work;
}

void FRequestWork::Begin()
{
	bBegun = true;
	LeaveQueue();
}

void FRequestWork::Cancel()
{
	bCancelled = true;
	LeaveQueue();
}

void FRequestWork::LeaveQueue()
{
	if (Waiting != nullptr && bQueued.exchange(false))
	{
		Waiting->fetch_sub(1);
	}
}
} // namespace VocalithServer
