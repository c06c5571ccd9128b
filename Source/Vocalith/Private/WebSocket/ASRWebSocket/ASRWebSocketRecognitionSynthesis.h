#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "IWebSocket.h"
#include "Templates/Function.h"

#include <atomic>

namespace VocalithAudioCaptureHandle
{
struct FAudioCapture;
}

DECLARE_DELEGATE(FWebSocketConnectionConnectedDelegate);
DECLARE_DELEGATE_OneParam(FWebSocketConnectionErrorDelegate, const FString&);
DECLARE_DELEGATE_ThreeParams(FWebSocketConnectionClosedDelegate, int32, const FString&, bool);
DECLARE_DELEGATE_ThreeParams(FWebSocketConnectionRawMessageDelegate, const void*, SIZE_T, SIZE_T);
DECLARE_DELEGATE_OneParam(FWebSocketConnectionMessageDelegate, const FString&);
DECLARE_DELEGATE_OneParam(FWebSocketConnectionMessageSentDelegate, const FString&);

/** One engine socket at a time for a fixed address, with its events forwarded to single-cast delegates. */
class FWebSocketConnection : public TSharedFromThis<FWebSocketConnection, ESPMode::ThreadSafe>
{
public:
	FWebSocketConnectionConnectedDelegate OnConnectedDelegate;
	FWebSocketConnectionErrorDelegate OnConnectionErrorDelegate;
	FWebSocketConnectionClosedDelegate OnClosedDelegate;
	FWebSocketConnectionRawMessageDelegate OnRawMessageDelegate;
	FWebSocketConnectionMessageDelegate OnMessageDelegate;
	FWebSocketConnectionMessageSentDelegate OnMessageSentDelegate;

	/** Stores the address; a socket still held is closed first. */
	void SetURL(const FString& InURL);
	bool IsConnected();
	void Connect();
	/** Replaces the held socket by a new one for InURL and binds its events. */
	void Create(const FString& InURL, const FString& InProtocol);
	/** A new socket for the stored address, then connect. */
	void Open();
	/** Unbinds the socket's events, closes it with 1000 when connected, and drops it. Raises no OnClosed. */
	void Close();

	/** Sends one text frame; dropped silently when not connected. Safe from any thread. */
	void SendText(const FString& Text);
	/** Sends one frame; dropped silently when not connected. Safe from any thread. */
	void Send(const void* Data, int32 Size, bool bIsBinary);
	void Send(const TArray<uint8>& Bytes, bool bIsBinary);

private:
	/** The socket for a sender on another thread: a copy taken under the lock stays valid through a concurrent Close. */
	TSharedPtr<IWebSocket> GetSocket();

	TSharedPtr<IWebSocket> Socket;
	FString URL;
	FCriticalSection SocketLock;
};

/** Base of the two streaming channels: owns the connection and routes its events to virtual handlers. */
class FWebSocketChannel : public TSharedFromThis<FWebSocketChannel, ESPMode::ThreadSafe>
{
public:
	FWebSocketChannel();
	virtual ~FWebSocketChannel();

	virtual void SetURL(const FString& InURL);
	virtual void Connect();
	virtual void Open();
	virtual void Close();
	virtual bool IsConnected();

	virtual void OnMessageSent(const FString& Message);
	virtual void OnMessage(const FString& Message);
	virtual void OnClosed(int32 StatusCode, const FString& Reason, bool bWasClean);
	virtual void OnConnectionError(const FString& Error);
	virtual void OnConnected();
	virtual void OnRawMessage(const void* Data, SIZE_T Size, SIZE_T BytesRemaining);

protected:
	/** Starts a new session: a worker task of an earlier one ends at its next check. */
	void BeginSession();
	/** Runs a session's worker on a background thread; the derived destructor waits for it (EndTasks). */
	void StartTask(TUniqueFunction<void()> Task);
	/** Ends the session and waits until every worker task has returned; every derived destructor calls it. */
	void EndTasks();
	/** True for the first worker of InSession; false for a later one (a second ready message) or a worker of a session already replaced. */
	bool ClaimWorker(int32 InSession);
	bool IsCurrentSession(int32 InSession) const { return SessionNumber.load() == InSession; }
	/** The worker of InSession goes on: no stop requested, the session current, the socket connected. */
	bool IsStreaming(int32 InSession);

	TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> Connection;
	FCriticalSection CriticalSection;
	std::atomic<bool> bStopRequested;
	std::atomic<int32> SessionNumber{0};

private:
	std::atomic<int32> RunningTasks{0};
	std::atomic<int32> LatestWorkerSession{INDEX_NONE};
};

/** Real-time recognition: streams the microphone in 2720-byte frames and reports the recognised text. */
class FASRWebSocketChannel : public FWebSocketChannel
{
public:
	virtual ~FASRWebSocketChannel() override;

	/** Closes a connected socket and opens a new session; always true. */
	bool StartStreaming();
	/** Sends "end" and stops the capture; false when not connected. */
	bool EndStreaming();

	virtual void OnConnected() override;
	virtual void OnMessage(const FString& Message) override;
	virtual void OnRawMessage(const void* Data, SIZE_T Size, SIZE_T BytesRemaining) override;
	virtual void OnConnectionError(const FString& Error) override;
	virtual void OnClosed(int32 StatusCode, const FString& Reason, bool bWasClean) override;

protected:
	void SendSignal(const FString& Signal);
	/** The capture task of session InSession: polls the microphone every 50 ms and streams it until the session ends. */
	void RunCapture(int32 InSession);
	/** Sends the whole 2720-byte frames at the front of Block and leaves the rest in Block for the next poll. */
	void SendAudio(TArray<uint8>& Block);
	/** Sends what Block still holds as a last frame padded with silence, then empties Block. */
	void SendLastAudio(TArray<uint8>& Block);

	TSharedPtr<VocalithAudioCaptureHandle::FAudioCapture, ESPMode::ThreadSafe> AudioCapture;

private:
	void ReleaseAudioCapture(const TSharedPtr<VocalithAudioCaptureHandle::FAudioCapture, ESPMode::ThreadSafe>& Capture);

	/** Guards AudioCapture, which the capture task sets and clears while OnClosed may release it. */
	FCriticalSection CaptureLock;
};

/** Real-time synthesis: sends queued texts one per 100 ms and reports the audio pieces. */
class FTTSWebSocketChannel : public FWebSocketChannel
{
public:
	virtual ~FTTSWebSocketChannel() override;

	/** Ends an earlier session's sender, stores the speaker and opens a new session. */
	void StartSynthesis(int32 InSpkId);
	/** Queues a text for this or a later session; nothing is sent here. */
	void AddText(const FString& Text);
	/** Sends "end" with the session; does nothing before "server ready". */
	void EndSynthesis();

	virtual void OnConnected() override;
	virtual void OnMessage(const FString& Message) override;
	virtual void OnRawMessage(const void* Data, SIZE_T Size, SIZE_T BytesRemaining) override;
	virtual void OnClosed(int32 StatusCode, const FString& Reason, bool bWasClean) override;

protected:
	void SendAction(const FString& Signal, const FString& SessionText);
	/** The sender task of session InSession: one queued text per 100 ms while the session is connected. */
	void RunSender(int32 InSession);
	/** Sends the oldest queued text while InSession is streaming; otherwise the queue is left as it is. */
	void SendNextText(int32 InSession);

	FString Session;
	std::atomic<int32> SpkId{0};
	TArray<FString> PendingTexts;
};
