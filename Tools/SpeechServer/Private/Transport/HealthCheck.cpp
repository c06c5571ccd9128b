#include "HealthCheck.h"

#include "JsonWriter.h"
#include "ServerLog.h"

namespace VocalithServer
{
FHealthCheck::FHealthCheck(FServerLog& InLog, FUnreadyReason InUnreadyReason)
	: Log(InLog), UnreadyReason(std::move(InUnreadyReason))
{
}

FApiAnswer FHealthCheck::AnswerAlive() const
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("status").String("alive").EndObject();
	return FApiAnswer{200, Writer.TakeText(), 0, {}};
}

std::string FHealthCheck::GetUnreadyReason() const
{
	return UnreadyReason ? UnreadyReason() : std::string();
}

FApiAnswer FHealthCheck::AnswerReady()
{
	const std::string Reason = GetUnreadyReason();
	{
		std::lock_guard Lock(Mutex);
		if (!bChecked || Reason != LastReason)
		{
			if (Reason.empty())
			{
				Log.Write(ELogLevel::Info, "readiness check: ready");
			}
			else
			{
				Log.Write(ELogLevel::Warning, "readiness check: not ready, " + Reason);
			}
			LastReason = Reason;
			bChecked = true;
		}
	}
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("status").String(Reason.empty() ? "ready" : "not ready");
	if (!Reason.empty())
	{
		Writer.Key("reason").String(Reason);
	}
	Writer.EndObject();
	return FApiAnswer{Reason.empty() ? 200u : 503u, Writer.TakeText(), 0, {}};
}
} // namespace VocalithServer
