#pragma once

#include "SpeechServerOptions.h"

#include <mutex>
#include <string_view>

namespace VocalithServer
{
/** Serializes log lines from all threads into the configured sink, each with a time stamp. */
class FServerLog
{
public:
	explicit FServerLog(FLogSink InSink);

	void Write(std::string_view Line);

private:
	FLogSink Sink;
	std::mutex Mutex;
};
} // namespace VocalithServer
