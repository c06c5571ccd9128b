#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace VocalithServer
{
/** The address of the client at the other end of Socket, as log lines name it (IPv4-mapped as IPv4); empty once it is gone. */
std::string GetClientAddress(const boost::asio::ip::tcp::socket& Socket);
} // namespace VocalithServer
