// Boost comes before the engine headers, whose check() macro would clash with Boost's own names.
#include "WebSocketIoThread.h"
#include "WebSocketSession.h"

#include "BeastWebSocket.h"
#include "HostLoop.h"

namespace
{
std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Converted(*Text);
	return std::string(Converted.Get(), size_t(Converted.Length()));
}

FString FromUtf8(const std::string& Bytes)
{
	const FUTF8ToTCHAR Converted(Bytes.data(), int32(Bytes.size()));
	return FString(Converted.Length(), Converted.Get());
}
} // namespace

FBeastWebSocket::~FBeastWebSocket()
{
	Session->Close(1000, std::string());
}

TSharedRef<FBeastWebSocket> FBeastWebSocket::Create(const FString& Url, const FString& Protocol, const TMap<FString, FString>& UpgradeHeaders)
{
	TSharedRef<FBeastWebSocket> Socket = MakeShared<FBeastWebSocket>();

	FWebSocketSession::FHeaderList Headers;
	for (const TPair<FString, FString>& Header : UpgradeHeaders)
	{
		Headers.emplace_back(ToUtf8(Header.Key), ToUtf8(Header.Value));
	}

	TWeakPtr<FBeastWebSocket> WeakSocket = Socket;
	Socket->Session = std::make_shared<FWebSocketSession>(FWebSocketIoThread::GetContext(), ToUtf8(Url), ToUtf8(Protocol), std::move(Headers), [WeakSocket](FWebSocketSessionEvent&& Event)
	                                                      {
		                                                      FHostLoop::Get().Post([WeakSocket, Event = std::move(Event)]
		                                                                            {
			                                                                            // Held for the whole dispatch: a handler may drop the last other reference.
			                                                                            if (const TSharedPtr<FBeastWebSocket> Pinned = WeakSocket.Pin())
			                                                                            {
				                                                                            Pinned->Dispatch(Event);
			                                                                            }
		                                                                            });
	                                                      });
	return Socket;
}

void FBeastWebSocket::Connect()
{
	Session->Connect();
}

void FBeastWebSocket::Close(int32 Code, const FString& Reason)
{
	Session->Close(uint16(Code), ToUtf8(Reason));
}

bool FBeastWebSocket::IsConnected()
{
	return Session->IsConnected();
}

void FBeastWebSocket::Send(const FString& Data)
{
	Session->Send(ToUtf8(Data), false);
}

void FBeastWebSocket::Send(const void* Data, SIZE_T Size, bool bIsBinary)
{
	Session->Send(std::string(static_cast<const char*>(Data), Size), bIsBinary);
}

void FBeastWebSocket::Dispatch(const FWebSocketSessionEvent& Event)
{
	using EKind = FWebSocketSessionEvent::EKind;
	switch (Event.Kind)
	{
		case EKind::Connected:
			ConnectedEvent.Broadcast();
			break;
		case EKind::ConnectionError:
			ConnectionErrorEvent.Broadcast(FromUtf8(Event.Bytes));
			break;
		case EKind::Message:
			RawMessageEvent.Broadcast(Event.Bytes.data(), Event.Bytes.size(), 0);
			if (Event.bBinary)
			{
				BinaryMessageEvent.Broadcast(Event.Bytes.data(), Event.Bytes.size(), true);
			}
			else
			{
				MessageEvent.Broadcast(FromUtf8(Event.Bytes));
			}
			break;
		case EKind::MessageSent:
			MessageSentEvent.Broadcast(FromUtf8(Event.Bytes));
			break;
		case EKind::Closed:
			ClosedEvent.Broadcast(Event.StatusCode, FromUtf8(Event.Bytes), Event.bWasClean);
			break;
	}
}
