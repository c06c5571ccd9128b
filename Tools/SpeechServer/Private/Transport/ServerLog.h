#pragma once

#include "LogLine.h"
#include "SpeechServerOptions.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog
{
class logger;
namespace details
{
class thread_pool;
}
} // namespace spdlog

namespace VocalithServer
{
class FLogLineSink;

/**
 * The server's log: each line stamped with the date, time and zone (ISO 8601) and its level, in
 * the text or JSON form, and kept only at the options' level or above. Safe from any thread. A
 * sink of the options gets each line at once; standard error gets them through a queue of its
 * own thread, which drops its oldest lines rather than hold up a connection when standard error
 * does not keep up, and says how many at the end.
 */
class FServerLog
{
public:
	explicit FServerLog(const FSpeechServerOptions& Options);
	~FServerLog();

	FServerLog(const FServerLog&) = delete;
	FServerLog& operator=(const FServerLog&) = delete;

	bool IsEnabled(ELogLevel Level) const;
	void Write(ELogLevel Level, const FLogLine& Line);
	/** A line of plain words about the server itself. */
	void Write(ELogLevel Level, std::string_view Message);

	/** Waits until the lines written so far are out, or Timeout has passed. */
	void Flush(std::chrono::milliseconds Timeout = std::chrono::seconds(2));

private:
	std::string FormatPayload(const FLogLine& Line) const;

	ELogFormat Format;
	std::shared_ptr<FLogLineSink> Sink;
	/** Only for standard error. */
	std::shared_ptr<spdlog::details::thread_pool> Queue;
	std::shared_ptr<spdlog::logger> Logger;
};
} // namespace VocalithServer
