#pragma once

#include <string>
#include <string_view>

/** The parts of a ws:// or wss:// address that a connection needs. */
struct FWebSocketAddress
{
	/** wss://: the connection runs over TLS. */
	bool bSecure = false;
	std::string Host;
	std::string Port;
	/** Path and query as sent in the handshake, "/" at least. */
	std::string Target;
};

/** Whether Url names a wss:// address (the scheme alone is looked at). */
bool IsSecureWebSocketUrl(std::string_view Url);

/**
 * Splits a ws:// or wss:// address into host, port (80 or 443 when absent) and target. False
 * with a reason for anything else.
 */
bool ParseWebSocketAddress(std::string_view Url, FWebSocketAddress& OutAddress, std::string& OutError);
