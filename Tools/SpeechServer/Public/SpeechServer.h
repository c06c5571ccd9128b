#pragma once

#include "SpeechServerOptions.h"

#include <memory>
#include <string>
#include <string_view>

namespace VocalithServer
{
/**
 * vocalith-server: the speech endpoints over HTTP and WebSocket on one port, with Flite,
 * PocketSphinx and rule-based engines. I/O runs on a few threads of its own and speech work
 * on a separate pool, so a long synthesis never stalls other connections.
 */
class FSpeechServer
{
public:
	explicit FSpeechServer(FSpeechServerOptions InOptions);
	~FSpeechServer();

	FSpeechServer(const FSpeechServer&) = delete;
	FSpeechServer& operator=(const FSpeechServer&) = delete;

	/**
	 * Loads the engines, binds and starts serving. Returns once requests can be answered,
	 * or false with OutError telling why not.
	 */
	bool Start(std::string& OutError);

	/** Stops serving and joins every thread; open connections are dropped. Safe to call twice. */
	void Stop();

	/**
	 * Stops gracefully: accepts no more connections, lets requests in flight be answered and
	 * sessions end on their own for up to the drain timeout, closes the sessions still open then
	 * with 1001 going away, and stops. Blocks until stopped; Stop from another thread cuts it short.
	 */
	void Drain();

	/** True once Drain has begun. */
	bool IsDraining() const;

	/** Writes Message to the server's log as a line about the server itself, and waits until it is out. */
	void WriteLog(ELogLevel Level, std::string_view Message);

	/** The port listened on (the chosen one when started with port 0). */
	uint16_t GetPort() const;

	/** "http://host:port" */
	std::string GetAddress() const;

	/** Cores this process may run on (fewer than the machine's under taskset or a container's limit). */
	static int CountUsableCores();

	/** What RealtimeSessions 0 means here: RealtimeSessionsPerCore for each usable core. */
	static int GetDefaultRealtimeSessions();

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};
} // namespace VocalithServer
