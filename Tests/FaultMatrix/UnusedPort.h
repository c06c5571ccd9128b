#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VocalithTest
{
/** A port on 127.0.0.1 that was free a moment ago and that nothing listens on, for refused connections. */
class FUnusedPort
{
public:
	FUnusedPort()
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof(Address);
		if (Socket >= 0 && ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 && ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
		{
			Port = ntohs(Address.sin_port);
		}
		if (Socket >= 0)
		{
			::close(Socket);
		}
	}

	/** "http://127.0.0.1:<port>" */
	std::string GetUrl() const
	{
		return "http://127.0.0.1:" + std::to_string(Port);
	}

private:
	uint16_t Port = 0;
};
} // namespace VocalithTest
