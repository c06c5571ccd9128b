#include "ClientAddress.h"

namespace VocalithServer
{
std::string GetClientAddress(const boost::asio::ip::tcp::socket& Socket)
{
	boost::system::error_code Error;
	const boost::asio::ip::tcp::endpoint Peer = Socket.remote_endpoint(Error);
	if (Error)
	{
		return {};
	}
	const boost::asio::ip::address Address = Peer.address();
	if (Address.is_v6() && Address.to_v6().is_v4_mapped())
	{
		return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, Address.to_v6()).to_string();
	}
	return Address.to_string();
}
} // namespace VocalithServer
