#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

typedef void CURL;
typedef void CURLM;
class FCurlHttpRequest;

/**
 * The one thread that moves the bytes of every request: a curl multi handle, woken for new
 * requests and cancels, otherwise waiting on the sockets. It never runs delegates; requests post
 * their callbacks to the game thread themselves.
 */
class FHttpTransferThread
{
public:
	FHttpTransferThread();
	/** Stops the thread; transfers still running end without completions. */
	~FHttpTransferThread();

	FHttpTransferThread(const FHttpTransferThread&) = delete;
	FHttpTransferThread& operator=(const FHttpTransferThread&) = delete;

	/** Hands a request with its curl handle set up to the thread. */
	void Start(const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request);

	/** Makes the thread look at its requests now (a cancel was asked for). */
	void Wake();

	/** A curl handle with default options: one that an earlier request gave back, else a new one. Any thread. */
	CURL* AcquireEasyHandle();
	/** Resets a finished request's handle and keeps it for the next request. Any thread. */
	void ReleaseEasyHandle(CURL* Handle);

private:
	void Run();
	void AdoptIncoming();
	void RemoveCancelled();
	void CollectFinished();
	void Finish(size_t ActiveIndex, int Result);

	CURLM* Multi = nullptr;
	std::mutex IncomingMutex;
	std::vector<TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>> Incoming;
	// Transfer thread only.
	std::vector<TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>> Active;
	std::mutex PoolMutex;
	std::vector<CURL*> SpareHandles;
	std::atomic<bool> bStopping{false};
	std::thread Thread;
};
