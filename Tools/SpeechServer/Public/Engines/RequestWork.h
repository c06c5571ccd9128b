#pragma once

#include <atomic>
#include <memory>

namespace VocalithServer
{
/**
 * The engine work of one HTTP request, as its connection and the engines share it: while the work
 * waits (for a thread, a decoder, a model) it counts against the server's queue, and once its
 * client has gone it is cancelled, so that waiting work is dropped and running work stops at its
 * next safe point. Safe from any thread.
 */
class FRequestWork
{
public:
	/** Work that counts nowhere: for callers outside the server (benchmarks, tests). */
	FRequestWork() = default;
	~FRequestWork();

	FRequestWork(const FRequestWork&) = delete;
	FRequestWork& operator=(const FRequestWork&) = delete;

	/** New work counted in Waiting, or null when Limit pieces of work wait already. */
	static std::shared_ptr<FRequestWork> TryQueue(std::atomic<int>& Waiting, int Limit);

	/** The work starts running: it no longer counts as waiting. */
	void Begin();
	/** The client has gone: the work is not wanted any more, and no longer counts as waiting. */
	void Cancel();

	bool IsCancelled() const { return bCancelled.load(); }
	bool HasBegun() const { return bBegun.load(); }

private:
	explicit FRequestWork(std::atomic<int>& InWaiting);
	void LeaveQueue();

	std::atomic<int>* Waiting = nullptr;
	std::atomic<bool> bQueued = false;
	std::atomic<bool> bBegun = false;
	std::atomic<bool> bCancelled = false;
};

/** True when Work is given and has been cancelled. */
inline bool IsCancelled(const std::shared_ptr<FRequestWork>& Work)
{
	return Work && Work->IsCancelled();
}

/** Marks Work, when given, as running. */
inline void BeginWork(const std::shared_ptr<FRequestWork>& Work)
{
	if (Work)
	{
		Work->Begin();
	}
}
} // namespace VocalithServer
