// The server's two streaming channels, fed message sequences over a real connection to an
// in-process vocalith-server on 127.0.0.1. Input: the first byte picks the channel (bit 0) and
// how the client leaves (bit 1: close frame, else a dropped connection); the rest is split at
// 0xFF bytes into messages, and a message that starts with 0xFE is sent as binary.
#include "SpeechServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr size_t MaxMessages = 32;
// How long the client keeps listening after the server's last message before it leaves.
constexpr auto QuietTime = std::chrono::milliseconds(10);
constexpr auto ExchangeLimit = std::chrono::milliseconds(500);

struct FMessage
{
	std::string Bytes;
	bool bBinary = false;
};

std::vector<FMessage> SplitMessages(const uint8_t* Data, size_t Size)
{
	std::vector<FMessage> Messages(1);
	for (size_t Index = 0; Index < Size && Messages.size() <= MaxMessages; ++Index)
	{
		if (Data[Index] == 0xFF)
		{
			Messages.emplace_back();
		}
		else if (Data[Index] == 0xFE && Messages.back().Bytes.empty() && !Messages.back().bBinary)
		{
			Messages.back().bBinary = true;
		}
		else
		{
			Messages.back().Bytes.push_back(static_cast<char>(Data[Index]));
		}
	}
	return Messages;
}

VocalithServer::FSpeechServer& GetServer()
{
	static VocalithServer::FSpeechServer* Server = []
	{
		VocalithServer::FSpeechServerOptions Options;
		Options.Port = 0;
		Options.IoThreads = 1;
		Options.SpeechThreads = 2;
		Options.MaxDecoders = 1;
		Options.Log = [](std::string_view) {};
		auto* Started = new VocalithServer::FSpeechServer(std::move(Options));
		std::string Error;
		if (!Started->Start(Error))
		{
			std::fprintf(stderr, "vocalith-server did not start: %s\n", Error.c_str());
			std::abort();
		}
		return Started;
	}();
	return *Server;
}

class FExchange : public std::enable_shared_from_this<FExchange>
{
public:
	FExchange(asio::io_context& Io, std::vector<FMessage> InMessages, bool bInCloseCleanly)
		: Socket(Io), QuietTimer(Io), Messages(std::move(InMessages)), bCloseCleanly(bInCloseCleanly)
	{
	}

	void Start(const asio::ip::tcp::endpoint& Endpoint, std::string Path)
	{
		beast::get_lowest_layer(Socket).async_connect(Endpoint, [Self = shared_from_this(), Path = std::move(Path)](beast::error_code Error)
			{
				if (!Error)
				{
					Self->Socket.async_handshake("127.0.0.1", Path, [Self](beast::error_code HandshakeError)
						{
							if (!HandshakeError)
							{
								Self->WriteNext();
							}
						});
				}
			});
	}

	void Leave()
	{
		beast::error_code Ignored;
		beast::get_lowest_layer(Socket).socket().close(Ignored);
	}

private:
	void WriteNext()
	{
		if (Next == Messages.size())
		{
			Read();
			return;
		}
		const FMessage& Message = Messages[Next++];
		Socket.binary(Message.bBinary);
		Socket.async_write(asio::buffer(Message.Bytes), [Self = shared_from_this()](beast::error_code Error, size_t)
			{
				if (!Error)
				{
					Self->WriteNext();
				}
			});
	}

	void Read()
	{
		QuietTimer.expires_after(QuietTime);
		QuietTimer.async_wait([Self = shared_from_this()](beast::error_code Error)
			{
				if (!Error)
				{
					Self->OnQuiet();
				}
			});
		Socket.async_read(Buffer, [Self = shared_from_this()](beast::error_code Error, size_t)
			{
				Self->QuietTimer.cancel();
				Self->Buffer.clear();
				if (!Error)
				{
					Self->Read();
				}
			});
	}

	void OnQuiet()
	{
		if (!bCloseCleanly)
		{
			Leave();
			return;
		}
		Socket.async_close(websocket::close_code::normal, [Self = shared_from_this()](beast::error_code)
			{
				Self->Leave();
			});
	}

	websocket::stream<beast::tcp_stream> Socket;
	asio::steady_timer QuietTimer;
	beast::flat_buffer Buffer;
	std::vector<FMessage> Messages;
	size_t Next = 0;
	bool bCloseCleanly = false;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	VocalithServer::FSpeechServer& Server = GetServer();
	const std::string Path = (Data[0] & 1) != 0 ? "/paddlespeech/tts/streaming" : "/paddlespeech/asr/streaming";
	asio::io_context Io;
	auto Exchange = std::make_shared<FExchange>(Io, SplitMessages(Data + 1, Size - 1), (Data[0] & 2) != 0);
	Exchange->Start(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), Server.GetPort()), Path);
	Io.run_for(ExchangeLimit);
	Exchange->Leave();
	Io.restart();
	Io.run();
	return 0;
}
