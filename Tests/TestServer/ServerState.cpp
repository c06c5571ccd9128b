#include "ServerState.h"

#include "JsonShapes.h"

namespace VocalithTest
{
void FServerState::SetHttpRoute(std::string Method, std::string Path, FHttpHandler Handler)
{
	std::lock_guard Lock(Mutex);
	HttpRoutes[{std::move(Method), std::move(Path)}] = std::move(Handler);
}

void FServerState::SetHttpDefault(FHttpHandler Handler)
{
	std::lock_guard Lock(Mutex);
	HttpDefault = std::move(Handler);
}

void FServerState::SetWebSocketRoute(std::string Path, FWebSocketScript Script)
{
	std::lock_guard Lock(Mutex);
	WebSocketRoutes[std::move(Path)] = std::move(Script);
}

void FServerState::SetWebSocketDefault(FWebSocketScript Script)
{
	std::lock_guard Lock(Mutex);
	WebSocketDefault = std::move(Script);
}

FHttpHandler FServerState::FindHttpHandler(const std::string& Method, const std::string& Path, bool bWebSocketUpgrade) const
{
	std::lock_guard Lock(Mutex);
	if (const auto Route = HttpRoutes.find({Method, Path}); Route != HttpRoutes.end())
	{
		return Route->second;
	}
	if (bWebSocketUpgrade)
	{
		return HttpScript::Reply(403, "");
	}
	if (HttpDefault)
	{
		return HttpDefault;
	}
	return HttpScript::ReplyJson(404, JsonShapes::Detail("Not Found"));
}

std::optional<FWebSocketScript> FServerState::FindWebSocketScript(const std::string& Path) const
{
	std::lock_guard Lock(Mutex);
	if (const auto Route = WebSocketRoutes.find(Path); Route != WebSocketRoutes.end())
	{
		return Route->second;
	}
	return WebSocketDefault;
}

int FServerState::BeginConnection()
{
	std::lock_guard Lock(Mutex);
	return ConnectionCount++;
}

int FServerState::BeginSession()
{
	std::lock_guard Lock(Mutex);
	return SessionCount++;
}

void FServerState::Record(FRecordedRequest Request)
{
	{
		std::lock_guard Lock(Mutex);
		Requests.push_back(std::move(Request));
	}
	RecordsChanged.notify_all();
}

void FServerState::Record(FRecordedFrame Frame)
{
	{
		std::lock_guard Lock(Mutex);
		Frames.push_back(std::move(Frame));
	}
	RecordsChanged.notify_all();
}

int FServerState::GetConnectionCount() const
{
	std::lock_guard Lock(Mutex);
	return ConnectionCount;
}

std::vector<FRecordedRequest> FServerState::GetRequests() const
{
	std::lock_guard Lock(Mutex);
	return Requests;
}

std::vector<FRecordedFrame> FServerState::GetFrames() const
{
	std::lock_guard Lock(Mutex);
	return Frames;
}

bool FServerState::WaitForRequests(size_t Count, std::chrono::milliseconds Timeout) const
{
	std::unique_lock Lock(Mutex);
	return RecordsChanged.wait_for(Lock, Timeout, [&]
		{
			return Requests.size() >= Count;
		});
}

bool FServerState::WaitForFrames(size_t Count, std::chrono::milliseconds Timeout) const
{
	std::unique_lock Lock(Mutex);
	return RecordsChanged.wait_for(Lock, Timeout, [&]
		{
			return Frames.size() >= Count;
		});
}
} // namespace VocalithTest
