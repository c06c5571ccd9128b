#pragma once

#include "CoreMinimal.h"
#include "IWebSocket.h"

#include <memory>

class FWebSocketSession;
struct FWebSocketSessionEvent;

/**
 * IWebSocket over a Beast session on the I/O thread. The session's events are posted to the host
 * loop holding only a weak reference, so a socket dropped while events are queued just loses them.
 */
class FBeastWebSocket : public IWebSocket, public TSharedFromThis<FBeastWebSocket>
{
public:
	/** Use Create: the session needs the socket's weak self-reference. */
	FBeastWebSocket() = default;
	/** Closes the connection with 1000 if it is still open (no event reaches anyone any more). */
	virtual ~FBeastWebSocket() override;

	static TSharedRef<FBeastWebSocket> Create(const FString& Url, const FString& Protocol, const TMap<FString, FString>& UpgradeHeaders);

	virtual void Connect() override;
	virtual void Close(int32 Code, const FString& Reason) override;
	virtual bool IsConnected() override;
	virtual void Send(const FString& Data) override;
	virtual void Send(const void* Data, SIZE_T Size, bool bIsBinary) override;

	virtual FWebSocketConnectedEvent& OnConnected() override { return ConnectedEvent; }
	virtual FWebSocketConnectionErrorEvent& OnConnectionError() override { return ConnectionErrorEvent; }
	virtual FWebSocketClosedEvent& OnClosed() override { return ClosedEvent; }
	virtual FWebSocketMessageEvent& OnMessage() override { return MessageEvent; }
	virtual FWebSocketBinaryMessageEvent& OnBinaryMessage() override { return BinaryMessageEvent; }
	virtual FWebSocketRawMessageEvent& OnRawMessage() override { return RawMessageEvent; }
	virtual FWebSocketMessageSentEvent& OnMessageSent() override { return MessageSentEvent; }

private:
	void Dispatch(const FWebSocketSessionEvent& Event);

	std::shared_ptr<FWebSocketSession> Session;

	FWebSocketConnectedEvent ConnectedEvent;
	FWebSocketConnectionErrorEvent ConnectionErrorEvent;
	FWebSocketClosedEvent ClosedEvent;
	FWebSocketMessageEvent MessageEvent;
	FWebSocketBinaryMessageEvent BinaryMessageEvent;
	FWebSocketRawMessageEvent RawMessageEvent;
	FWebSocketMessageSentEvent MessageSentEvent;
};
