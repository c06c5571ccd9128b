#pragma once

#include <string>
#include <string_view>

/** The parts of a ws:// address that a connection needs. */
struct FWebSocketAddress
{
	std::string Host;
	std::string Port;
	/** Path and query as sent in the handshake, "/" at least. */
	std::string Target;
};

/**
 * Splits a ws:// address into host, port (80 when absent) and target. False with a reason for
 * anything else, wss:// included: this host speaks plain WebSocket only.
 */
bool ParseWebSocketAddress(std::string_view Url, FWebSocketAddress& OutAddress, std::string& OutError);
