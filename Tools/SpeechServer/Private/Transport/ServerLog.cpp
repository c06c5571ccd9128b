#include "ServerLog.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace VocalithServer
{
namespace
{
/** Lines that wait for a slow standard error before the oldest are dropped (about 3 MB). */
constexpr size_t QueuedLogLines = 8192;

// ISO 8601 with milliseconds and the zone's offset, as 2027-01-04T17:20:03.123+00:00.
constexpr const char* TextLogPattern = "%Y-%m-%dT%H:%M:%S.%e%z %l %v";
constexpr const char* JsonLogPattern = R"({"time":"%Y-%m-%dT%H:%M:%S.%e%z","level":"%l",%v})";

spdlog::level::level_enum ToSpdlogLevel(ELogLevel Level)
{
	switch (Level)
	{
		case ELogLevel::Trace:
			return spdlog::level::trace;
		case ELogLevel::Debug:
			return spdlog::level::debug;
		case ELogLevel::Info:
			return spdlog::level::info;
		case ELogLevel::Warning:
			return spdlog::level::warn;
		case ELogLevel::Error:
			return spdlog::level::err;
		case ELogLevel::Off:
			break;
	}
	return spdlog::level::off;
}

void WriteToStandardError(std::string_view Line)
{
	std::string Whole(Line);
	Whole.push_back('\n');
	// Standard error is unbuffered: one call, so that lines of the server and its workers never interleave.
	std::fwrite(Whole.data(), 1, Whole.size(), stderr);
}
} // namespace

/** Hands each formatted line to an FLogSink, and tells who waits for a flush when it is done. */
class FLogLineSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
	explicit FLogLineSink(FLogSink InTarget)
		: Target(std::move(InTarget))
	{
	}

	uint64_t GetFlushes() const
	{
		std::lock_guard Lock(FlushMutex);
		return Flushes;
	}

	void WaitForFlushAfter(uint64_t Before, std::chrono::milliseconds Timeout)
	{
		std::unique_lock Lock(FlushMutex);
		FlushDone.wait_for(Lock, Timeout, [this, Before]
			{
				return Flushes > Before;
			});
	}

protected:
	void sink_it_(const spdlog::details::log_msg& Message) override
	{
		spdlog::memory_buf_t Formatted;
		formatter_->format(Message, Formatted);
		Target(std::string_view(Formatted.data(), Formatted.size()));
	}

	void flush_() override
	{
		{
			std::lock_guard Lock(FlushMutex);
			++Flushes;
		}
		FlushDone.notify_all();
	}

private:
	FLogSink Target;
	mutable std::mutex FlushMutex;
	std::condition_variable FlushDone;
	uint64_t Flushes = 0;
};

FServerLog::FServerLog(const FSpeechServerOptions& Options)
	: Format(Options.LogFormat), Sink(std::make_shared<FLogLineSink>(Options.Log ? Options.Log : FLogSink(WriteToStandardError)))
{
	// No line break: the sink ends each line itself, if at all.
	Sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(Format == ELogFormat::Json ? JsonLogPattern : TextLogPattern, spdlog::pattern_time_type::local, ""));
	if (Options.Log)
	{
		Logger = std::make_shared<spdlog::logger>("vocalith-server", Sink);
	}
	else
	{
		Queue = std::make_shared<spdlog::details::thread_pool>(QueuedLogLines, 1);
		Logger = std::make_shared<spdlog::async_logger>("vocalith-server", Sink, Queue, spdlog::async_overflow_policy::overrun_oldest);
	}
	Logger->set_level(ToSpdlogLevel(Options.LogLevel));
}

FServerLog::~FServerLog()
{
	if (!Queue)
	{
		return;
	}
	const size_t Dropped = Queue->overrun_counter();
	const bool bTellDropped = Dropped > 0 && IsEnabled(ELogLevel::Warning);
	Logger.reset();
	// Joins the log's thread once it has written every line still queued.
	Queue.reset();
	if (bTellDropped)
	{
		const std::string Payload = FormatPayload(FLogLine::Message(std::to_string(Dropped) + " log lines dropped, standard error did not keep up"));
		Sink->log(spdlog::details::log_msg("vocalith-server", spdlog::level::warn, spdlog::string_view_t(Payload.data(), Payload.size())));
	}
}

bool FServerLog::IsEnabled(ELogLevel Level) const
{
	return Level != ELogLevel::Off && Logger->should_log(ToSpdlogLevel(Level));
}

void FServerLog::Write(ELogLevel Level, const FLogLine& Line)
{
	if (!IsEnabled(Level))
	{
		return;
	}
	const std::string Payload = FormatPayload(Line);
	Logger->log(ToSpdlogLevel(Level), spdlog::string_view_t(Payload.data(), Payload.size()));
}

void FServerLog::Write(ELogLevel Level, std::string_view Message)
{
	Write(Level, FLogLine::Message(Message));
}

std::string FServerLog::FormatPayload(const FLogLine& Line) const
{
	return Format == ELogFormat::Json ? Line.FormatJsonMembers() : Line.FormatText();
}

void FServerLog::Flush(std::chrono::milliseconds Timeout)
{
	const uint64_t Before = Sink->GetFlushes();
	Logger->flush();
	Sink->WaitForFlushAfter(Before, Timeout);
}
} // namespace VocalithServer
