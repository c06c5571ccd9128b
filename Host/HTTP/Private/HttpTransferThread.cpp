#include "HttpTransferThread.h"
#include "CurlHttpRequest.h"

#include <curl/curl.h>

namespace
{
// How long the thread sleeps on quiet sockets; curl_multi_wakeup ends the wait early.
constexpr int IdleWaitMilliseconds = 1000;
// Spare curl handles kept for reuse; a new one costs a few microseconds on the game thread.
constexpr size_t MaxSpareHandles = 16;
} // namespace

FHttpTransferThread::FHttpTransferThread()
{
	Multi = curl_multi_init();
	Thread = std::thread([this]()
		{
			Run();
		});
}

FHttpTransferThread::~FHttpTransferThread()
{
	bStopping = true;
	Wake();
	Thread.join();
	for (const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request : Active)
	{
		curl_multi_remove_handle(Multi, Request->GetEasyHandle());
	}
	Active.clear();
	Incoming.clear();
	for (CURL* Handle : SpareHandles)
	{
		curl_easy_cleanup(Handle);
	}
	curl_multi_cleanup(Multi);
}

CURL* FHttpTransferThread::AcquireEasyHandle()
{
	{
		std::lock_guard<std::mutex> Lock(PoolMutex);
		if (!SpareHandles.empty())
		{
			CURL* const Handle = SpareHandles.back();
			SpareHandles.pop_back();
			return Handle;
		}
	}
	return curl_easy_init();
}

void FHttpTransferThread::ReleaseEasyHandle(CURL* Handle)
{
	curl_easy_reset(Handle);
	{
		std::lock_guard<std::mutex> Lock(PoolMutex);
		if (SpareHandles.size() < MaxSpareHandles)
		{
			SpareHandles.push_back(Handle);
			return;
		}
	}
	curl_easy_cleanup(Handle);
}

void FHttpTransferThread::Start(const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request)
{
	{
		std::lock_guard<std::mutex> Lock(IncomingMutex);
		Incoming.push_back(Request);
	}
	Wake();
}

void FHttpTransferThread::Wake()
{
	curl_multi_wakeup(Multi);
}

void FHttpTransferThread::Run()
{
	while (!bStopping)
	{
		AdoptIncoming();
		RemoveCancelled();
		for (const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request : Active)
		{
			Request->ResumeIfShown();
		}
		int Running = 0;
		curl_multi_perform(Multi, &Running);
		// Finished requests take what arrived with their completion; the others get one sync each.
		CollectFinished();
		for (const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request : Active)
		{
			Request->PostArrivals();
		}
		curl_multi_poll(Multi, nullptr, 0, IdleWaitMilliseconds, nullptr);
	}
}

void FHttpTransferThread::AdoptIncoming()
{
	std::vector<TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>> Adopted;
	{
		std::lock_guard<std::mutex> Lock(IncomingMutex);
		Adopted.swap(Incoming);
	}
	for (const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request : Adopted)
	{
		Active.push_back(Request);
		if (curl_multi_add_handle(Multi, Request->GetEasyHandle()) != CURLM_OK)
		{
			Finish(Active.size() - 1, CURLE_FAILED_INIT);
		}
	}
}

void FHttpTransferThread::RemoveCancelled()
{
	for (size_t Index = Active.size(); Index-- > 0;)
	{
		if (Active[Index]->IsCancelRequested())
		{
			Finish(Index, CURLE_ABORTED_BY_CALLBACK);
		}
	}
}

void FHttpTransferThread::CollectFinished()
{
	int Queued = 0;
	while (CURLMsg* Message = curl_multi_info_read(Multi, &Queued))
	{
		if (Message->msg != CURLMSG_DONE)
		{
			continue;
		}
		for (size_t Index = 0; Index < Active.size(); ++Index)
		{
			if (Active[Index]->GetEasyHandle() == Message->easy_handle)
			{
				Finish(Index, Message->data.result);
				break;
			}
		}
	}
}

void FHttpTransferThread::Finish(size_t ActiveIndex, int Result)
{
	const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe> Request = Active[ActiveIndex];
	Active.erase(Active.begin() + std::ptrdiff_t(ActiveIndex));
	curl_multi_remove_handle(Multi, Request->GetEasyHandle());
	Request->OnTransferFinished(Result, *this);
}
