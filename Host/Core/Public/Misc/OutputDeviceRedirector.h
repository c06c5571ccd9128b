#pragma once

#include "CoreTypes.h"
#include "Misc/OutputDevice.h"

#include <atomic>
#include <mutex>
#include <vector>

/**
 * Hands every log line to the attached output devices and, unless turned off, to standard error.
 * Lines come from any thread; devices receive them one at a time, on the logging thread. A
 * device that RemoveOutputDevice has returned for is never called again.
 */
class CORE_API FOutputDeviceRedirector final : public FOutputDevice
{
public:
	/** The process-wide redirector (GLog). It is never destroyed, so logging works until exit. */
	static FOutputDeviceRedirector* Get();

	void AddOutputDevice(FOutputDevice* OutputDevice);
	void RemoveOutputDevice(FOutputDevice* OutputDevice);
	bool IsRedirectingTo(FOutputDevice* OutputDevice) const;

	/**
	 * Whether lines also go to standard error. On by default; the environment variable
	 * VOCALITH_LOG_STDERR=0 turns it off at start-up (for tests that check their own devices).
	 */
	void SetStandardErrorEnabled(bool bInEnabled);

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	void Flush() override;

private:
	FOutputDeviceRedirector();

	// Recursive, so that a device may itself log.
	mutable std::recursive_mutex Mutex;
	std::vector<FOutputDevice*> OutputDevices;
	std::atomic<bool> bStandardErrorEnabled;
};
