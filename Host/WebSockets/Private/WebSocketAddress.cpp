#include "WebSocketAddress.h"

#include <algorithm>
#include <cctype>

namespace
{
bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix)
{
	return Text.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Text.begin(), [](char A, char B)
			   {
				   return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
			   });
}
constexpr std::string_view SecureWebSocketScheme = "wss://";
} // namespace

bool IsSecureWebSocketUrl(std::string_view Url)
{
	return StartsWithIgnoringCase(Url, SecureWebSocketScheme);
}

bool ParseWebSocketAddress(std::string_view Url, FWebSocketAddress& OutAddress, std::string& OutError)
{
	constexpr std::string_view PlainScheme = "ws://";
	const bool bSecure = IsSecureWebSocketUrl(Url);
	if (!bSecure && !StartsWithIgnoringCase(Url, PlainScheme))
	{
		OutError = "Not a ws:// or wss:// address: " + std::string(Url);
		return false;
	}

	const std::string_view Rest = Url.substr(bSecure ? SecureWebSocketScheme.size() : PlainScheme.size());
	const size_t AuthorityEnd = std::min(Rest.find_first_of("/?#"), Rest.size());
	const std::string_view Authority = Rest.substr(0, AuthorityEnd);
	std::string_view Target = Rest.substr(AuthorityEnd);
	Target = Target.substr(0, std::min(Target.find('#'), Target.size()));

	std::string_view Host = Authority;
	std::string_view Port;
	if (!Authority.empty() && Authority.front() == '[')
	{
		const size_t Bracket = Authority.find(']');
		if (Bracket == std::string_view::npos)
		{
			OutError = "Malformed host in " + std::string(Url);
			return false;
		}
		Host = Authority.substr(1, Bracket - 1);
		const std::string_view AfterHost = Authority.substr(Bracket + 1);
		if (!AfterHost.empty())
		{
			if (AfterHost.front() != ':')
			{
				OutError = "Malformed host in " + std::string(Url);
				return false;
			}
			Port = AfterHost.substr(1);
		}
	}
	else if (const size_t Colon = Authority.rfind(':'); Colon != std::string_view::npos)
	{
		Host = Authority.substr(0, Colon);
		Port = Authority.substr(Colon + 1);
	}

	if (Host.empty())
	{
		OutError = "No host in " + std::string(Url);
		return false;
	}
	if (Port.empty())
	{
		Port = bSecure ? "443" : "80";
	}
	if (Port.size() > 5 || !std::all_of(Port.begin(), Port.end(), [](char C)
			{
				return std::isdigit(static_cast<unsigned char>(C)) != 0;
			})
		|| std::stoi(std::string(Port)) > 65535)
	{
		OutError = "Bad port in " + std::string(Url);
		return false;
	}

	OutAddress.bSecure = bSecure;
	OutAddress.Host = std::string(Host);
	OutAddress.Port = std::string(Port);
	OutAddress.Target.clear();
	if (Target.empty() || Target.front() != '/')
	{
		OutAddress.Target.push_back('/');
	}
	OutAddress.Target.append(Target);
	return true;
}
