#pragma once

#include <optional>
#include <string>

/** Host and port of a server address such as "http://127.0.0.1:8000" or "127.0.0.1:8000/base". */
struct FServerAddress
{
	std::string Host;
	int Port = 0;

	/** Reads the host and port; the port defaults to the scheme's (80 for http, 443 for https). Nothing when there is no host or the port is not a number. */
	static std::optional<FServerAddress> Parse(const std::string& InURL);
};

/** Whether something accepts TCP connections at the address within a short wait. */
bool IsServerAnswering(const std::string& InURL);
