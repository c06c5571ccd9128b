#pragma once

#include "HttpScript.h"
#include "RecordedTraffic.h"
#include "WebSocketScript.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithTest
{
class FServerState;
class FTestServerThreads;

/**
 * A programmable HTTP and WebSocket server on 127.0.0.1 for integration tests.
 *
 *     FTestServer Server;
 *     Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::ReplyJson(200, JsonShapes::RecognitionSuccess("hello")));
 *     ASSERT_TRUE(Server.Start());
 *     ... point the client at Server.GetBaseUrl() ...
 *     ASSERT_TRUE(Server.WaitForRequests(1, std::chrono::seconds(5)));
 *
 * Every request and every WebSocket message is recorded before its handler runs. Each
 * connection is served on its own thread, so handlers and scripts run off the test's thread;
 * routes may be set before or after Start. Requests that no route matches get FastAPI's 404
 * {"detail":"Not Found"}; WebSocket upgrades go to the WebSocket route of their path (or the
 * WebSocket default), else to the HTTP route for GET on that path, else they are refused with 403.
 */
class FTestServer
{
public:
	FTestServer();
	/** Stops the server if it runs. */
	~FTestServer();

	FTestServer(const FTestServer&) = delete;
	FTestServer& operator=(const FTestServer&) = delete;

	/**
	 * Serves HTTPS and WSS instead, with a self-signed certificate made now; call before Start.
	 * Clients refuse the server unless told to trust GetCertificatePem().
	 */
	void EnableTls();
	/** The PEM certificate of the TLS mode (empty without it), to hand to a client as its only authority. */
	const std::string& GetCertificatePem() const { return CertificatePem; }

	/** Listens on 127.0.0.1 on a free port and starts serving; false when that fails or it already ran. */
	bool Start();

	/** Cuts every connection, ends every pause and stall, and joins all threads. Safe to call twice. */
	void Stop();

	uint16_t GetPort() const { return Port; }
	/** "http://127.0.0.1:<port>" ("https://" in the TLS mode). */
	std::string GetBaseUrl() const;
	/** "ws://127.0.0.1:<port>" ("wss://" in the TLS mode) followed by Path. */
	std::string GetWebSocketUrl(std::string_view Path = {}) const;

	/** Routes requests with exactly this method and path (query ignored) to Handler; replaces an earlier route. */
	void OnHttp(std::string Method, std::string Path, FHttpHandler Handler);
	/** Handles the requests that no route matches. */
	void OnHttpDefault(FHttpHandler Handler);
	/** Accepts WebSocket handshakes on Path and runs a fresh copy of Script in each session. */
	void OnWebSocket(std::string Path, FWebSocketScript Script);
	/** Accepts WebSocket handshakes on every path without a route of its own. */
	void OnWebSocketDefault(FWebSocketScript Script);

	std::vector<FRecordedRequest> GetRequests() const;
	/** Waits until at least Count requests have been recorded; false on timeout. */
	bool WaitForRequests(size_t Count, std::chrono::milliseconds Timeout) const;
	std::vector<FRecordedFrame> GetFrames() const;
	/** Waits until at least Count WebSocket frames (close frames included) have been recorded; false on timeout. */
	bool WaitForFrames(size_t Count, std::chrono::milliseconds Timeout) const;
	/** TCP connections accepted so far. */
	int GetConnectionCount() const;

private:
	std::shared_ptr<FServerState> State;
	std::unique_ptr<FTestServerThreads> Threads;
	std::string CertificatePem;
	std::string PrivateKeyPem;
	uint16_t Port = 0;
};
} // namespace VocalithTest
