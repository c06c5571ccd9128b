#pragma once

#include "HttpScript.h"
#include "RecordedTraffic.h"
#include "StopSignal.h"
#include "WebSocketScript.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VocalithTest
{
/** Routes, records and the stop signal, shared by the test's thread and the connection threads. */
class FServerState
{
public:
	FStopSignal StopSignal;

	void SetHttpRoute(std::string Method, std::string Path, FHttpHandler Handler);
	void SetHttpDefault(FHttpHandler Handler);
	void SetWebSocketRoute(std::string Path, FWebSocketScript Script);
	void SetWebSocketDefault(FWebSocketScript Script);

	/**
	 * The handler for a request: its route, else for a WebSocket upgrade a 403 refusal (as a
	 * server without that WebSocket route answers), else the default, else a 404 {"detail":"Not Found"}.
	 */
	FHttpHandler FindHttpHandler(const std::string& Method, const std::string& Path, bool bWebSocketUpgrade) const;
	std::optional<FWebSocketScript> FindWebSocketScript(const std::string& Path) const;

	int BeginConnection();
	int BeginSession();
	void Record(FRecordedRequest Request);
	void Record(FRecordedFrame Frame);

	int GetConnectionCount() const;
	std::vector<FRecordedRequest> GetRequests() const;
	std::vector<FRecordedFrame> GetFrames() const;
	bool WaitForRequests(size_t Count, std::chrono::milliseconds Timeout) const;
	bool WaitForFrames(size_t Count, std::chrono::milliseconds Timeout) const;

private:
	mutable std::mutex Mutex;
	mutable std::condition_variable RecordsChanged;
	std::map<std::pair<std::string, std::string>, FHttpHandler> HttpRoutes;
	FHttpHandler HttpDefault;
	std::map<std::string, FWebSocketScript> WebSocketRoutes;
	std::optional<FWebSocketScript> WebSocketDefault;
	std::vector<FRecordedRequest> Requests;
	std::vector<FRecordedFrame> Frames;
	int ConnectionCount = 0;
	int SessionCount = 0;
};
} // namespace VocalithTest
