#include "ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace VocalithServer
{
FServerLog::FServerLog(FLogSink InSink)
	: Sink(std::move(InSink))
{
}

void FServerLog::Write(std::string_view Line)
{
	const auto Now = std::chrono::system_clock::now();
	const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
	const int Millis = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000);
	std::tm Local{};
	localtime_r(&Seconds, &Local);
	char Stamp[32];
	std::snprintf(Stamp, sizeof(Stamp), "%02d:%02d:%02d.%03d ", Local.tm_hour, Local.tm_min, Local.tm_sec, Millis);
	const std::string Full = Stamp + std::string(Line);
	std::lock_guard Lock(Mutex);
	if (Sink)
	{
		Sink(Full);
		return;
	}
	std::fprintf(stderr, "%s\n", Full.c_str());
}
} // namespace VocalithServer
