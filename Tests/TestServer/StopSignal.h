#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VocalithTest
{
/** Raised once when the server stops; scripted pauses wait on it so that Stop never waits for them. */
class FStopSignal
{
public:
	void Raise()
	{
		{
			std::lock_guard Lock(Mutex);
			bRaised = true;
		}
		Changed.notify_all();
	}

	bool IsRaised() const
	{
		std::lock_guard Lock(Mutex);
		return bRaised;
	}

	/** Waits for Duration; false when the signal was raised first. */
	bool Sleep(std::chrono::milliseconds Duration) const
	{
		std::unique_lock Lock(Mutex);
		return !Changed.wait_for(Lock, Duration, [this]
			{
				return bRaised;
			});
	}

private:
	mutable std::mutex Mutex;
	mutable std::condition_variable Changed;
	bool bRaised = false;
};
} // namespace VocalithTest
