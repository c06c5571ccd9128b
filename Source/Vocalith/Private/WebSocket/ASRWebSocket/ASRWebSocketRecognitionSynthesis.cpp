#include "WebSocket/ASRWebSocket/ASRWebSocketRecognitionSynthesis.h"

#include "Async/Async.h"
#include "HAL/PlatformProcess.h"
#include "Misc/ScopeLock.h"
#include "VocalithAudioCaptureHandle.h"
#include "VocalithJson.h"
#include "VocalithManage.h"
#include "VocalithType.h"
#include "WebSocketsModule.h"

namespace
{
const TCHAR* const RecognitionStreamName = TEXT("Hello_Vemrik.wav");

constexpr int32 RecognitionSampleRate = 16000;
/** Samples per frame: 85 ms of audio. */
constexpr int32 ChunkSize = RecognitionSampleRate * 85 / 1000;
constexpr int32 FrameBytes = ChunkSize * 2;
constexpr float CapturePollSeconds = 0.05f;
constexpr float TextSendSeconds = 0.1f;

FString Utf8ToString(const void* Data, SIZE_T Size)
{
	const FUTF8ToTCHAR Converted(static_cast<const ANSICHAR*>(Data), int32(Size));
	return FString(Converted.Length(), Converted.Get());
}

bool IsSignal(const FString& Signal, const TCHAR* Expected)
{
	return Signal.Equals(Expected, ESearchCase::IgnoreCase);
}
} // namespace

// FWebSocketConnection

void FWebSocketConnection::SetURL(const FString& InURL)
{
	URL = InURL;
	if (GetSocket().IsValid())
	{
		Close();
	}
}

bool FWebSocketConnection::IsConnected()
{
	const TSharedPtr<IWebSocket> Current = GetSocket();
	return Current.IsValid() && Current->IsConnected();
}

void FWebSocketConnection::Connect()
{
	if (const TSharedPtr<IWebSocket> Current = GetSocket())
	{
		Current->Connect();
	}
}

void FWebSocketConnection::Create(const FString& InURL, const FString& InProtocol)
{
	const TSharedPtr<IWebSocket> NewSocket = FWebSocketsModule::Get().CreateWebSocket(InURL, InProtocol, TMap<FString, FString>());

	// The socket may outlive this connection by a moment (a sender's copy), so its events hold it weakly.
	const TWeakPtr<FWebSocketConnection, ESPMode::ThreadSafe> WeakThis = AsShared();
	NewSocket->OnConnected().AddLambda([WeakThis]()
	                                   {
		                                   if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                   {
			                                   This->OnConnectedDelegate.ExecuteIfBound();
		                                   }
	                                   });
	NewSocket->OnConnectionError().AddLambda([WeakThis](const FString& Error)
	                                         {
		                                         if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                         {
			                                         This->OnConnectionErrorDelegate.ExecuteIfBound(Error);
		                                         }
	                                         });
	NewSocket->OnClosed().AddLambda([WeakThis](int32 StatusCode, const FString& Reason, bool bWasClean)
	                                {
		                                if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                {
			                                This->OnClosedDelegate.ExecuteIfBound(StatusCode, Reason, bWasClean);
		                                }
	                                });
	NewSocket->OnRawMessage().AddLambda([WeakThis](const void* Data, SIZE_T Size, SIZE_T BytesRemaining)
	                                    {
		                                    if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                    {
			                                    This->OnRawMessageDelegate.ExecuteIfBound(Data, Size, BytesRemaining);
		                                    }
	                                    });
	NewSocket->OnMessageSent().AddLambda([WeakThis](const FString& Message)
	                                     {
		                                     if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                     {
			                                     This->OnMessageSentDelegate.ExecuteIfBound(Message);
		                                     }
	                                     });
	NewSocket->OnMessage().AddLambda([WeakThis](const FString& Message)
	                                 {
		                                 if (const TSharedPtr<FWebSocketConnection, ESPMode::ThreadSafe> This = WeakThis.Pin())
		                                 {
			                                 This->OnMessageDelegate.ExecuteIfBound(Message);
		                                 }
	                                 });

	FScopeLock Lock(&SocketLock);
	Socket = NewSocket;
}

void FWebSocketConnection::Open()
{
	Create(URL, FString());
	GetSocket()->Connect();
}

void FWebSocketConnection::Close()
{
	TSharedPtr<IWebSocket> Closing;
	{
		// Senders on other threads see no socket from here on.
		FScopeLock Lock(&SocketLock);
		Closing = Socket;
		Socket.Reset();
	}
	if (!Closing.IsValid())
	{
		return;
	}
	Closing->OnConnected().RemoveAll(this);
	Closing->OnConnected().Clear();
	Closing->OnConnectionError().RemoveAll(this);
	Closing->OnConnectionError().Clear();
	Closing->OnRawMessage().RemoveAll(this);
	Closing->OnRawMessage().Clear();
	Closing->OnMessageSent().RemoveAll(this);
	Closing->OnMessageSent().Clear();
	Closing->OnMessage().RemoveAll(this);
	Closing->OnMessage().Clear();
	Closing->OnClosed().RemoveAll(this);
	Closing->OnClosed().Clear();
	if (Closing->IsConnected())
	{
		Closing->Close(1000, FString());
	}
}

void FWebSocketConnection::SendText(const FString& Text)
{
	const TSharedPtr<IWebSocket> Current = GetSocket();
	if (Current.IsValid() && Current->IsConnected())
	{
		Current->Send(Text);
	}
}

void FWebSocketConnection::Send(const void* Data, int32 Size, bool bIsBinary)
{
	const TSharedPtr<IWebSocket> Current = GetSocket();
	if (Current.IsValid() && Current->IsConnected())
	{
		Current->Send(Data, SIZE_T(Size), bIsBinary);
	}
}

void FWebSocketConnection::Send(const TArray<uint8>& Bytes, bool bIsBinary)
{
	Send(Bytes.GetData(), Bytes.Num(), bIsBinary);
}

TSharedPtr<IWebSocket> FWebSocketConnection::GetSocket()
{
	FScopeLock Lock(&SocketLock);
	return Socket;
}

// FWebSocketChannel

FWebSocketChannel::FWebSocketChannel()
    : Connection(MakeShareable(new FWebSocketConnection())), bStopRequested(false)
{
	Connection->OnClosedDelegate.BindRaw(this, &FWebSocketChannel::OnClosed);
	Connection->OnConnectedDelegate.BindRaw(this, &FWebSocketChannel::OnConnected);
	Connection->OnConnectionErrorDelegate.BindRaw(this, &FWebSocketChannel::OnConnectionError);
	Connection->OnMessageDelegate.BindRaw(this, &FWebSocketChannel::OnMessage);
	Connection->OnMessageSentDelegate.BindRaw(this, &FWebSocketChannel::OnMessageSent);
	Connection->OnRawMessageDelegate.BindRaw(this, &FWebSocketChannel::OnRawMessage);
}

FWebSocketChannel::~FWebSocketChannel() = default;

void FWebSocketChannel::SetURL(const FString& InURL)
{
	Connection->SetURL(InURL);
}

void FWebSocketChannel::Connect()
{
	Connection->Connect();
}

void FWebSocketChannel::Open()
{
	Connection->Open();
}

void FWebSocketChannel::Close()
{
	Connection->Close();
}

bool FWebSocketChannel::IsConnected()
{
	return Connection->IsConnected();
}

void FWebSocketChannel::OnMessageSent(const FString&)
{
}

void FWebSocketChannel::OnMessage(const FString&)
{
}

void FWebSocketChannel::OnClosed(int32, const FString&, bool)
{
}

void FWebSocketChannel::OnConnectionError(const FString&)
{
}

void FWebSocketChannel::OnConnected()
{
}

void FWebSocketChannel::OnRawMessage(const void*, SIZE_T, SIZE_T)
{
}

void FWebSocketChannel::BeginSession()
{
	++SessionNumber;
}

void FWebSocketChannel::StartTask(TUniqueFunction<void()> Task)
{
	++RunningTasks;
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [this, Task = MoveTemp(Task)]()
	          {
		          Task();
		          --RunningTasks;
	          });
}

void FWebSocketChannel::EndTasks()
{
	bStopRequested = true;
	BeginSession();
	while (RunningTasks.load() > 0)
	{
		FPlatformProcess::Sleep(0.001f);
	}
}

bool FWebSocketChannel::ClaimWorker(int32 InSession)
{
	// A worker of an earlier session may still be winding down; it sends nothing once its session is
	// no longer current, so the new one need not wait for it.
	int32 Latest = LatestWorkerSession.load();
	while (Latest < InSession && IsCurrentSession(InSession))
	{
		if (LatestWorkerSession.compare_exchange_weak(Latest, InSession))
		{
			return true;
		}
	}
	return false;
}

bool FWebSocketChannel::IsStreaming(int32 InSession)
{
	return !bStopRequested && IsCurrentSession(InSession) && Connection->IsConnected();
}

// FASRWebSocketChannel

FASRWebSocketChannel::~FASRWebSocketChannel()
{
	EndTasks();
}

bool FASRWebSocketChannel::StartStreaming()
{
	if (Connection->IsConnected())
	{
		Connection->Close();
	}
	BeginSession();
	Connection->Open();
	return true;
}

bool FASRWebSocketChannel::EndStreaming()
{
	if (!Connection->IsConnected())
	{
		return false;
	}
	bStopRequested = true;
	SendSignal(TEXT("end"));
	return true;
}

void FASRWebSocketChannel::SendSignal(const FString& Signal)
{
	FWSPaddleSpeechRecognitionASRRequest Request;
	Request.Name = RecognitionStreamName;
	Request.Signal = Signal;
	FString Json;
	VocalithJson::WSSpeechRecognitionRequestToJsonString(Request, Json);
	const FTCHARToUTF8 Utf8(*Json, Json.Len());
	Connection->Send(Utf8.Get(), Utf8.Length(), false);
}

void FASRWebSocketChannel::OnConnected()
{
	SendSignal(TEXT("start"));
}

void FASRWebSocketChannel::OnMessage(const FString& Message)
{
	FWSPaddleSpeechRecognitionASRResponse Response;
	VocalithJson::JsonStringToWSSpeechRecognitionResponse(Message, Response);
	if (IsSignal(Response.Signal, TEXT("server_ready")))
	{
		bStopRequested = false;
		const int32 Session = SessionNumber.load();
		StartTask([this, Session]()
		          {
			          RunCapture(Session);
		          });
	}
}

void FASRWebSocketChannel::OnRawMessage(const void* Data, SIZE_T Size, SIZE_T)
{
	FWSPaddleSpeechRecognitionASRResponse Response;
	VocalithJson::JsonStringToWSSpeechRecognitionResponse(Utf8ToString(Data, Size), Response);
	FPaddleSpeechStreamingResponseDelegate& Delegate = FVocalithManage::Get()->RecognitionStreamingResponseDelegate;
	if (!IsSignal(Response.Signal, TEXT("finished")))
	{
		if (!Response.Result.IsEmpty())
		{
			Delegate.ExecuteIfBound(200, Response.Result, false);
		}
		return;
	}
	// Deployed servers put the final text into "finished" and close right after it; either way the
	// session is over. Closing before reporting lets the caller start the next session from the delegate.
	bStopRequested = true;
	Connection->Close();
	if (!Response.Result.IsEmpty())
	{
		Delegate.ExecuteIfBound(200, Response.Result, false);
	}
	Delegate.ExecuteIfBound(200, FString(), true);
}

void FASRWebSocketChannel::OnConnectionError(const FString&)
{
	bStopRequested = true;
}

void FASRWebSocketChannel::OnClosed(int32, const FString&, bool)
{
	bStopRequested = true;
	FScopeLock Lock(&CaptureLock);
	if (AudioCapture.IsValid())
	{
		AudioCapture->StopAudioCapture();
		AudioCapture.Reset();
	}
}

void FASRWebSocketChannel::RunCapture(int32 InSession)
{
	if (!ClaimWorker(InSession))
	{
		return;
	}
	TArray<uint8> Block;
	// The task's own reference keeps the capture object alive while OnClosed releases the channel's.
	const TSharedPtr<VocalithAudioCaptureHandle::FAudioCapture, ESPMode::ThreadSafe> Capture = VocalithAudioCaptureHandle::FAudioCapture::CreateAudioCapture(Block);
	Capture->StartAudioCapture();
	{
		FScopeLock Lock(&CaptureLock);
		AudioCapture = Capture;
	}
	while (IsStreaming(InSession))
	{
		FPlatformProcess::Sleep(CapturePollSeconds);
		Capture->Capture();
		if (IsCurrentSession(InSession))
		{
			SendAudio(Block);
		}
	}
	if (IsCurrentSession(InSession))
	{
		SendLastAudio(Block);
	}
	ReleaseAudioCapture(Capture);
}

void FASRWebSocketChannel::ReleaseAudioCapture(const TSharedPtr<VocalithAudioCaptureHandle::FAudioCapture, ESPMode::ThreadSafe>& Capture)
{
	Capture->StopAudioCapture();
	FScopeLock Lock(&CaptureLock);
	if (AudioCapture == Capture)
	{
		AudioCapture.Reset();
	}
}

void FASRWebSocketChannel::SendAudio(TArray<uint8>& Block)
{
	const int32 WholeFrames = Block.Num() / FrameBytes;
	for (int32 Frame = 0; Frame < WholeFrames; ++Frame)
	{
		Connection->Send(Block.GetData() + Frame * FrameBytes, FrameBytes, true);
	}
	Block.RemoveAt(0, WholeFrames * FrameBytes, false);
}

void FASRWebSocketChannel::SendLastAudio(TArray<uint8>& Block)
{
	// An odd last byte is half a sample and is not sent.
	const int32 Int16Len = Block.Num() / 2;
	const int32 PaddingLen = Int16Len % ChunkSize == 0 ? 0 : ChunkSize - Int16Len % ChunkSize;
	check((Int16Len + PaddingLen) % ChunkSize == 0);
	Block.SetNum(Int16Len * 2, false);
	if (PaddingLen > 0)
	{
		Block.AddZeroed(PaddingLen * 2);
	}
	SendAudio(Block);
	Block.Empty();
}

// FTTSWebSocketChannel

FTTSWebSocketChannel::~FTTSWebSocketChannel()
{
	EndTasks();
}

void FTTSWebSocketChannel::StartSynthesis(int32 InSpkId)
{
	bStopRequested = true;
	SpkId = InSpkId;
	{
		FScopeLock Lock(&CriticalSection);
		if (Connection->IsConnected())
		{
			Connection->Close();
		}
		BeginSession();
	}
	Connection->Open();
}

void FTTSWebSocketChannel::AddText(const FString& Text)
{
	FScopeLock Lock(&CriticalSection);
	PendingTexts.Add(Text);
}

void FTTSWebSocketChannel::EndSynthesis()
{
	if (Session.IsEmpty())
	{
		return;
	}
	SendAction(TEXT("end"), Session);
	Session.Empty();
	bStopRequested = true;
}

void FTTSWebSocketChannel::SendAction(const FString& Signal, const FString& SessionText)
{
	FWSPaddleSpeechSynthesisActionTTSRequest Request;
	Request.Task = TEXT("tts");
	Request.Signal = Signal;
	Request.Session = SessionText;
	FString Json;
	VocalithJson::WSPaddleSpeechSynthesisTTSActionRequestToString(Request, Json);
	Connection->SendText(Json);
}

void FTTSWebSocketChannel::OnConnected()
{
	SendAction(TEXT("start"), FString());
}

void FTTSWebSocketChannel::OnMessage(const FString& Message)
{
	FWSPaddleSpeechSynthesisTTSResponse Response;
	VocalithJson::JsonStringToWSSpeechSynthesisResponse(Message, Response);
	if (IsSignal(Response.Signal, TEXT("server ready")))
	{
		Session = Response.Session;
		bStopRequested = false;
		const int32 SessionIndex = SessionNumber.load();
		StartTask([this, SessionIndex]()
		          {
			          RunSender(SessionIndex);
		          });
	}
}

void FTTSWebSocketChannel::OnRawMessage(const void* Data, SIZE_T Size, SIZE_T)
{
	FWSPaddleSpeechSynthesisTTSResponse Response;
	VocalithJson::JsonStringToWSSpeechSynthesisResponse(Utf8ToString(Data, Size), Response);
	FPaddleSpeechStreamingResponseDelegate& Delegate = FVocalithManage::Get()->SynthesisStreamingResponseDelegate;
	if (!Response.Audio.IsEmpty())
	{
		Delegate.ExecuteIfBound(Response.Status, Response.Audio, false);
		return;
	}
	// Deployed servers answer "end" with "connection will be closed" instead of "finished".
	if (IsSignal(Response.Signal, TEXT("finished")) || IsSignal(Response.Signal, TEXT("connection will be closed")))
	{
		bStopRequested = true;
		Session.Empty();
		Connection->Close();
		Delegate.ExecuteIfBound(200, Response.Audio, true);
	}
}

void FTTSWebSocketChannel::OnClosed(int32, const FString&, bool)
{
	bStopRequested = true;
}

void FTTSWebSocketChannel::RunSender(int32 InSession)
{
	if (!ClaimWorker(InSession))
	{
		return;
	}
	while (IsStreaming(InSession))
	{
		SendNextText(InSession);
		FPlatformProcess::Sleep(TextSendSeconds);
	}
}

void FTTSWebSocketChannel::SendNextText(int32 InSession)
{
	// Tested under the lock that StartSynthesis takes to begin a new session, so a text never
	// leaves the queue for a session that is over.
	FScopeLock Lock(&CriticalSection);
	if (PendingTexts.Num() == 0 || !IsStreaming(InSession))
	{
		return;
	}
	FWSPaddleSpeechSynthesisTTSRequest Request;
	Request.Text = PendingTexts[0];
	Request.SpkId = SpkId;
	PendingTexts.RemoveAt(0);
	FString Json;
	VocalithJson::WSPaddleSpeechSynthesisTTSRequestToString(Request, Json);
	Connection->SendText(Json);
}
