#include "HttpManager.h"
#include "HttpGameThread.h"
#include "HttpTransferThread.h"

FHttpManager::FHttpManager()
	: TransferThread(MakeUnique<FHttpTransferThread>())
{
}

FHttpManager::~FHttpManager()
{
	// The thread goes first: it may still hold requests, which must not outlive their curl handles' owner.
	TransferThread.Reset();
}

void FHttpManager::Flush(EHttpFlushReason FlushReason)
{
	if (FlushReason == EHttpFlushReason::Shutdown)
	{
		const TArray<FHttpRequestRef> InFlight = Requests;
		for (const FHttpRequestRef& Request : InFlight)
		{
			Request->CancelRequest();
		}
	}
	UE::HTTP::Private::TickGameThreadUntil([this]()
		{
			return Requests.Num() == 0;
		});
}

bool FHttpManager::IsValidRequest(const IHttpRequest* RequestPtr) const
{
	for (const FHttpRequestRef& Request : Requests)
	{
		if (&*Request == RequestPtr)
		{
			return true;
		}
	}
	return false;
}

void FHttpManager::AddRequest(const FHttpRequestRef& Request)
{
	Requests.Add(Request);
}

void FHttpManager::RemoveRequest(const FHttpRequestRef& Request)
{
	Requests.Remove(Request);
}

FHttpTransferThread& FHttpManager::GetTransferThread()
{
	return *TransferThread;
}
