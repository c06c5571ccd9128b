// Boost comes before the engine headers, whose check() macro would clash with Boost's own names.
#include "WebSocketIoThread.h"
#include "WebSocketSession.h"

#include <boost/asio/post.hpp>

#include "BeastWebSocket.h"
#include "CoreGlobals.h"
#include "HostLoop.h"

#include <algorithm>
#include <mutex>
#include <utility>

/** An event of the session; the last piece of a text message carries the whole message's text, made on the I/O thread so that the game thread only raises it. */
struct FWebSocketReceivedEvent
{
	FWebSocketSessionEvent Event;
	FString Text;
};

namespace
{
/**
 * What one socket's inbox may hold for a game thread that has not taken it over, as the HTTP
 * transfer waits for it: past it, the socket stops reading until the game thread has taken what
 * arrived, and TCP makes the peer wait, as with any socket that is not read.
 */
constexpr size_t MaxHeldForGameThreadBytes = 2 * 1024 * 1024;

/** Events the I/O thread reported and the game thread has not raised yet. */
struct FWebSocketEventInbox
{
	/** Adds Received; OutbFirst when it is the first since the inbox was last emptied. False when the inbox is full: reading must pause. */
	bool Add(FWebSocketReceivedEvent&& Received, bool& OutbFirst)
	{
		std::scoped_lock Lock(Mutex);
		HeldBytes += Received.Event.Bytes.size() + size_t(Received.Text.Len()) * sizeof(TCHAR);
		Events.push_back(std::move(Received));
		OutbFirst = Events.size() == 1;
		bFull = HeldBytes >= MaxHeldForGameThreadBytes;
		return !bFull;
	}

	/** Empties the inbox; OutbWasFull when reading paused for it and may go on. */
	std::vector<FWebSocketReceivedEvent> TakeAll(bool& OutbWasFull)
	{
		std::scoped_lock Lock(Mutex);
		OutbWasFull = std::exchange(bFull, false);
		HeldBytes = 0;
		return std::exchange(Events, {});
	}

	std::mutex Mutex;
	std::vector<FWebSocketReceivedEvent> Events;
	size_t HeldBytes = 0;
	bool bFull = false;
	/** The pieces so far of the text message being received; I/O thread only. */
	std::string MessageSoFar;
};

/** Raised events that hold this much are freed on the I/O thread. */
constexpr size_t ReleaseOnIoThreadBytes = 64 * 1024;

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

/** Sockets between Connect and their last event; touched on the game thread only. Never destroyed, as the sockets may outlive static destruction. */
std::vector<TSharedRef<FBeastWebSocket>>& GetLiveSockets()
{
	static std::vector<TSharedRef<FBeastWebSocket>>* const Sockets = new std::vector<TSharedRef<FBeastWebSocket>>();
	return *Sockets;
}

/**
 * Frees raised events: big messages on the I/O thread, since giving a few hundred kilobytes back
 * to the system takes the game thread a tenth of a millisecond; small ones here, as waking the I/O
 * thread would cost more than it saves.
 */
void ReleaseReceived(std::vector<FWebSocketReceivedEvent>&& Events)
{
	size_t Bytes = 0;
	for (const FWebSocketReceivedEvent& Received : Events)
	{
		Bytes += Received.Event.Bytes.size();
	}
	if (Bytes >= ReleaseOnIoThreadBytes)
	{
		boost::asio::post(FWebSocketIoThread::GetContext(), [Spent = std::move(Events)]() {});
	}
}

bool IsMessage(const FWebSocketSessionEvent& Event)
{
	return Event.Kind == FWebSocketSessionEvent::EKind::Message;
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

	const std::shared_ptr<FWebSocketEventInbox> Inbox = std::make_shared<FWebSocketEventInbox>();
	TWeakPtr<FBeastWebSocket> WeakSocket = Socket;
	auto OnEvent = [WeakSocket, Inbox](FWebSocketSessionEvent&& Event)
	{
		FWebSocketReceivedEvent Received{std::move(Event), FString()};
		if (IsMessage(Received.Event) && !Received.Event.bBinary)
		{
			// OnMessage has the whole message, however many frames it came in.
			std::string& SoFar = Inbox->MessageSoFar;
			if (Received.Event.bMessageEnd && SoFar.empty())
			{
				Received.Text = FromUtf8(Received.Event.Bytes);
			}
			else
			{
				SoFar += Received.Event.Bytes;
				if (Received.Event.bMessageEnd)
				{
					Received.Text = FromUtf8(SoFar);
					std::string().swap(SoFar);
				}
			}
		}
		bool bFirst = false;
		const bool bKeepReading = Inbox->Add(std::move(Received), bFirst);
		if (!bFirst)
		{
			return bKeepReading;
		}
		// One game-thread task raises every event that arrived until it runs.
		FHostLoop::Get().Post([WeakSocket, Inbox]
			{
				bool bWasFull = false;
				std::vector<FWebSocketReceivedEvent> Events = Inbox->TakeAll(bWasFull);
				// Held for the whole dispatch: a handler may drop the last other reference. A socket
			    // gone has closed its session, which then reads by itself until it ends.
				if (const TSharedPtr<FBeastWebSocket> Pinned = WeakSocket.Pin())
				{
					if (bWasFull)
					{
						Pinned->Session->ResumeReading();
					}
					Pinned->DispatchBatch(Events);
				}
				ReleaseReceived(std::move(Events));
			});
		return bKeepReading;
	};
	Socket->Session = FWebSocketSession::Create(FWebSocketIoThread::GetContext(), ToUtf8(Url), ToUtf8(Protocol), std::move(Headers), std::move(OnEvent));
	return Socket;
}

void FBeastWebSocket::Connect()
{
	check(IsInGameThread());
	std::vector<TSharedRef<FBeastWebSocket>>& LiveSockets = GetLiveSockets();
	const bool bLive = std::any_of(LiveSockets.begin(), LiveSockets.end(), [this](const TSharedRef<FBeastWebSocket>& Live)
		{
			return &Live.Get() == this;
		});
	if (!bLive)
	{
		LiveSockets.push_back(AsShared());
	}
	Session->Connect();
}

void FBeastWebSocket::Close(int32 Code, const FString& Reason)
{
	bCloseCalled = true;
	bConnected = false;
	Session->Close(uint16(Code), ToUtf8(Reason));
}

bool FBeastWebSocket::IsConnected()
{
	return bConnected;
}

void FBeastWebSocket::Send(const FString& Data)
{
	// The engine's send queue has a single producer, the game thread.
	check(IsInGameThread());
	if (bConnected && Session->Send(ToUtf8(Data), false))
	{
		MessageSentEvent.Broadcast(Data);
	}
}

void FBeastWebSocket::Send(const void* Data, SIZE_T Size, bool bIsBinary)
{
	check(IsInGameThread());
	if (bConnected && Session->Send(std::string(static_cast<const char*>(Data), Size), bIsBinary) && !bIsBinary)
	{
		MessageSentEvent.Broadcast(FromUtf8(std::string(static_cast<const char*>(Data), Size)));
	}
}

void FBeastWebSocket::DispatchBatch(const std::vector<FWebSocketReceivedEvent>& Events)
{
	using EKind = FWebSocketSessionEvent::EKind;
	auto IsReceivedMessage = [](const FWebSocketReceivedEvent& Received)
	{
		return IsMessage(Received.Event);
	};
	auto Next = Events.begin();
	while (Next != Events.end())
	{
		if (!IsReceivedMessage(*Next))
		{
			if (Next->Event.Kind == EKind::Connected)
			{
				bConnected = !bCloseCalled;
				ConnectedEvent.Broadcast();
			}
			else
			{
				DispatchEnding(Next->Event);
			}
			++Next;
			continue;
		}
		const auto RunEnd = std::find_if_not(Next, Events.end(), IsReceivedMessage);
		for (auto Message = Next; Message != RunEnd; ++Message)
		{
			DispatchMessageText(*Message);
		}
		for (auto Message = Next; Message != RunEnd; ++Message)
		{
			DispatchMessageBytes(Message->Event);
		}
		Next = RunEnd;
	}
}

void FBeastWebSocket::DispatchMessageText(const FWebSocketReceivedEvent& Received)
{
	if (!Received.Event.bBinary && Received.Event.bMessageEnd)
	{
		MessageEvent.Broadcast(Received.Text);
	}
}

void FBeastWebSocket::DispatchMessageBytes(const FWebSocketSessionEvent& Event)
{
	RawMessageEvent.Broadcast(Event.Bytes.data(), Event.Bytes.size(), SIZE_T(Event.BytesRemaining));
	if (Event.bBinary)
	{
		BinaryMessageEvent.Broadcast(Event.Bytes.data(), Event.Bytes.size(), Event.bMessageEnd);
	}
}

void FBeastWebSocket::DispatchEnding(const FWebSocketSessionEvent& Event)
{
	bConnected = false;
	if (Event.Kind == FWebSocketSessionEvent::EKind::ConnectionError)
	{
		ConnectionErrorEvent.Broadcast(FromUtf8(Event.Bytes));
	}
	else
	{
		ClosedEvent.Broadcast(Event.StatusCode, FromUtf8(Event.Bytes), Event.bWasClean);
	}
	// The session is over: the socket lives on only as long as its caller holds it.
	std::vector<TSharedRef<FBeastWebSocket>>& LiveSockets = GetLiveSockets();
	LiveSockets.erase(std::remove_if(LiveSockets.begin(), LiveSockets.end(), [this](const TSharedRef<FBeastWebSocket>& Live)
						  {
							  return &Live.Get() == this;
						  }),
		LiveSockets.end());
}
