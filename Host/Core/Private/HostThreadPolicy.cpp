#include "HostThreadPolicy.h"

#include <pthread.h>
#include <sched.h>

void GiveWayToTheGameThread()
{
	const sched_param Parameters{};
	pthread_setschedparam(pthread_self(), SCHED_BATCH, &Parameters);
}
