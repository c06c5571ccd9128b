#include "WebSocketRefusal.h"

#include "ClientAddress.h"
#include "ServerVersion.h"
#include "RequestId.h"

namespace VocalithServer
{
namespace beast = boost::beast;
namespace websocket = beast::websocket;

FWebSocketRefusal::FWebSocketRefusal(beast::tcp_stream&& Stream, FServerContext& InContext, FCountedSlot InConnection)
	: Context(InContext), Connection(std::move(InConnection)), Socket(std::move(Stream))
{
	Client = GetClientAddress(beast::get_lowest_layer(Socket).socket());
}

void FWebSocketRefusal::Start(beast::http::request<beast::http::string_body> Upgrade, std::string InMessage, websocket::close_code Code, std::string_view InReason)
{
	UpgradeRequest = std::move(Upgrade);
	Message = std::move(InMessage);
	Reason = websocket::close_reason(Code, beast::string_view(InReason.data(), InReason.size()));
	// The HTTP session's deadline for the upgrade request must not run on under the WebSocket's own.
	beast::get_lowest_layer(Socket).expires_never();
	// A refused client gets little time: the point is to free its slot.
	websocket::stream_base::timeout Timeouts;
	Timeouts.handshake_timeout = Context.Options.HeadTimeout;
	Timeouts.idle_timeout = Context.Options.HeadTimeout;
	Timeouts.keep_alive_pings = false;
	Socket.set_option(Timeouts);
	Socket.set_option(websocket::stream_base::decorator([](websocket::response_type& Response)
		{
			Response.set(beast::http::field::server, ServerProduct);
		}));
	Socket.async_accept(UpgradeRequest, [Self = shared_from_this()](beast::error_code Error)
		{
			if (Error)
			{
				Self->End("handshake failed: " + Error.message());
				return;
			}
			if (Self->Message.empty())
			{
				Self->Close();
				return;
			}
			Self->Socket.text(true);
			Self->Socket.async_write(boost::asio::buffer(Self->Message), [Self](beast::error_code WriteError, size_t)
				{
					if (WriteError)
					{
						Self->End("send failed: " + WriteError.message());
						return;
					}
					Self->Close();
				});
		});
}

void FWebSocketRefusal::Close()
{
	Socket.async_close(Reason, [Self = shared_from_this()](beast::error_code Error)
		{
			Self->End(Error ? "close failed: " + Error.message() : "closed");
		});
}

void FWebSocketRefusal::End(std::string_view Outcome)
{
	const std::string Path(UpgradeRequest.target().substr(0, UpgradeRequest.target().find('?')));
	FLogLine Line(Client);
	Line.Add("method", "WS").Add("path", Path).Add("session", NewRequestId(), "session=").Add("message", "refused: " + std::string(Reason.reason)).Add("note", Outcome, "(", ")");
	Context.Log.Write(ELogLevel::Warning, Line);
}
} // namespace VocalithServer
