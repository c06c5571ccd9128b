#include "HostTaskCost.h"
#include "HAL/PlatformTime.h"

#include <sys/resource.h>
#include <time.h>

namespace
{
double ThreadCpuSeconds()
{
	timespec Now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
	return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

void ReadSwitches(FHostTaskCost& OutCost)
{
	rusage Usage{};
	getrusage(RUSAGE_THREAD, &Usage);
	OutCost.VoluntarySwitches = Usage.ru_nvcsw;
	OutCost.InvoluntarySwitches = Usage.ru_nivcsw;
}
} // namespace

// The clocks are read inside out, so that the wall time holds as little of the reading as can be.
FHostTaskTimer::FHostTaskTimer()
{
	ReadSwitches(Start);
	Start.CpuSeconds = ThreadCpuSeconds();
	Start.WallSeconds = FPlatformTime::Seconds();
}

FHostTaskCost FHostTaskTimer::Stop() const
{
	FHostTaskCost Cost;
	Cost.WallSeconds = FPlatformTime::Seconds() - Start.WallSeconds;
	Cost.CpuSeconds = ThreadCpuSeconds() - Start.CpuSeconds;
	ReadSwitches(Cost);
	Cost.VoluntarySwitches -= Start.VoluntarySwitches;
	Cost.InvoluntarySwitches -= Start.InvoluntarySwitches;
	return Cost;
}
