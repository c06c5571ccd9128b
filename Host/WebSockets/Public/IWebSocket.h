#pragma once

#include "CoreMinimal.h"

/**
 * A client WebSocket. Connect, Close and the Send forms may be called from any thread; sends keep
 * the order in which they were made. Every event is raised on the game thread, when the host loop
 * ticks, in the order things happened on the connection.
 */
class IWebSocket
{
public:
	virtual ~IWebSocket() = default;

	/** Starts connecting; OnConnected or OnConnectionError follows. */
	virtual void Connect() = 0;

	/** Starts the closing handshake (after the messages already sent); OnClosed follows when it ends. */
	virtual void Close(int32 Code = 1000, const FString& Reason = FString()) = 0;

	/** True from the end of the opening handshake until Close is called or the connection ends. */
	virtual bool IsConnected() = 0;

	/** Sends Data as one UTF-8 text message; dropped when not connected. */
	virtual void Send(const FString& Data) = 0;

	/** Sends Size bytes as one binary message, or as one text message when bIsBinary is false; dropped when not connected. */
	virtual void Send(const void* Data, SIZE_T Size, bool bIsBinary = false) = 0;

	/** The opening handshake succeeded. */
	DECLARE_EVENT(IWebSocket, FWebSocketConnectedEvent);
	virtual FWebSocketConnectedEvent& OnConnected() = 0;

	/** The connection could not be established (refused, unreachable, or the handshake was declined). */
	DECLARE_EVENT_OneParam(IWebSocket, FWebSocketConnectionErrorEvent, const FString& /* Error */);
	virtual FWebSocketConnectionErrorEvent& OnConnectionError() = 0;

	/** The connection ended: StatusCode from the close frame, or 1006 with bWasClean false when none came. */
	DECLARE_EVENT_ThreeParams(IWebSocket, FWebSocketClosedEvent, int32 /* StatusCode */, const FString& /* Reason */, bool /* bWasClean */);
	virtual FWebSocketClosedEvent& OnClosed() = 0;

	/** A text message arrived (raised after OnRawMessage for the same message). */
	DECLARE_EVENT_OneParam(IWebSocket, FWebSocketMessageEvent, const FString& /* MessageString */);
	virtual FWebSocketMessageEvent& OnMessage() = 0;

	/** A binary message arrived (raised after OnRawMessage for the same message); whole messages only, so bIsLastFragment is true. */
	DECLARE_EVENT_ThreeParams(IWebSocket, FWebSocketBinaryMessageEvent, const void* /* Data */, SIZE_T /* Size */, bool /* bIsLastFragment */);
	virtual FWebSocketBinaryMessageEvent& OnBinaryMessage() = 0;

	/** The bytes of every message that arrived, text or binary; whole messages only, so BytesRemaining is 0. */
	DECLARE_EVENT_ThreeParams(IWebSocket, FWebSocketRawMessageEvent, const void* /* Data */, SIZE_T /* Size */, SIZE_T /* BytesRemaining */);
	virtual FWebSocketRawMessageEvent& OnRawMessage() = 0;

	/** A text message went out. */
	DECLARE_EVENT_OneParam(IWebSocket, FWebSocketMessageSentEvent, const FString& /* MessageString */);
	virtual FWebSocketMessageSentEvent& OnMessageSent() = 0;
};
