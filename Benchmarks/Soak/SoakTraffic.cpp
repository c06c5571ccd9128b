/*
 * Keeps a steady mixed load on the speech manager and counts how each piece of work ends. Step is
 * the engine: it retires requests the manager no longer knows, tops each HTTP operation up to its
 * quota and advances two small state machines, one for each streaming channel. Success is recorded
 * separately, by delegates bound in the constructor, so a failure is never noted as such but shows
 * as Finished without Succeeded. After Drain, Step must still be called until IsIdle holds, since
 * only Step retires work.
 */
#include "SoakTraffic.h"

#include "Misc/Base64.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32 SampleRate = 16000;
// A streaming recognition session listens this long before it ends.
constexpr double ListenSeconds = 1.0;
// Pause between two sessions of one channel.
constexpr double SessionPauseSeconds = 0.3;
// Applies to each state by itself, because Enter restarts the clock: a session may wait up to 20 s
// while streaming and another 20 s while ending.
constexpr double SessionStepLimitSeconds = 20.0;

// Lowest byte first, as WAV requires, whatever the byte order of the machine: 16000 (0x3E80) in 4
// bytes becomes 80 3E 00 00.
void PutLittleEndian(TArray<uint8>& Out, uint32 Value, int32 Bytes)
{
	for (int32 Index = 0; Index < Bytes; ++Index)
	{
		Out.Add(uint8(Value >> (8 * Index)));
	}
}

/** One second of a tone gliding up and down, as a 16-bit mono WAV file. */
TArray<uint8> MakeToneWav()
{
	// Two bytes for each mono sample: 32000 for the whole second.
	const uint32 DataBytes = uint32(SampleRate) * 2;
	TArray<uint8> Wav;
	for (const char Character : {'R', 'I', 'F', 'F'})
	{
		Wav.Add(uint8(Character));
	}
	// The RIFF size leaves out its own field and the tag before it: 36 + 32000 = 32036 in a file
	// of 32044 bytes.
	PutLittleEndian(Wav, 36 + DataBytes, 4);
	for (const char Character : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
	{
		Wav.Add(uint8(Character));
	}
	// Format chunk of 16 bytes: PCM, one channel, sample rate, bytes per second (32000), bytes per
	// sample frame (2), bits per sample. These must agree with the samples written below.
	PutLittleEndian(Wav, 16, 4);
	PutLittleEndian(Wav, 1, 2);
	PutLittleEndian(Wav, 1, 2);
	PutLittleEndian(Wav, uint32(SampleRate), 4);
	PutLittleEndian(Wav, uint32(SampleRate) * 2, 4);
	PutLittleEndian(Wav, 2, 2);
	PutLittleEndian(Wav, 16, 2);
	for (const char Character : {'d', 'a', 't', 'a'})
	{
		Wav.Add(uint8(Character));
	}
	PutLittleEndian(Wav, DataBytes, 4);
	for (int32 Index = 0; Index < SampleRate; ++Index)
	{
		const double Time = double(Index) / SampleRate;
		const double Frequency = 220.0 + 180.0 * std::sin(2.0 * 3.14159265358979 * 1.5 * Time);
		// The cast to int16 comes first because converting a negative double straight to an
		// unsigned type is undefined. Its bit pattern then survives the widening, so -1 is written
		// as FF FF.
		PutLittleEndian(Wav, uint32(uint16(int16(8000.0 * std::sin(2.0 * 3.14159265358979 * Frequency * Time)))), 2);
	}
	return Wav;
}

// The transport, the HTTP status and the answer's own flag and code must all agree, so an error
// reported inside a 200 reply still counts as a failure.
bool IsSuccess(bool bSucceeded, int32 Status, const FPaddleSpeechResponse& Response)
{
	return bSucceeded && Status == 200 && Response.bSuccess && Response.Code == 200;
}
} // namespace

// The tone is encoded once and reused by every request that carries audio. The delegates bound
// here keep pointers into this object, so it must stay in place for as long as the manager can
// call them.
FSoakTraffic::FSoakTraffic(FVocalithManage& InManage, FString InServerUrl, int32 InRequestsPerOperation)
	: Manage(InManage), ServerUrl(MoveTemp(InServerUrl)), RequestsPerOperation(InRequestsPerOperation), AudioBase64(FBase64::Encode(MakeToneWav()))
{
	// Indexed by EOperation, so a new operation needs its name at the same position.
	const char* const Names[] = {"recognition", "synthesis", "classification", "text processing", "streamed synthesis"};
	for (int32 Index = 0; Index < int32(EOperation::Count); ++Index)
	{
		Operations[Index].Name = Names[Index];
	}
	Recognition.Counts.Name = "streaming recognition";
	Synthesis.Counts.Name = "streaming synthesis";

	FSoakCounts* Counts = Operations;
	Manage.RecognitionResponseDelegate.BindLambda([Counts](bool bSucceeded, int32 Status, const FPaddleSpeechRecognitionResponse& Response)
		{
			Counts[int32(EOperation::Recognition)].Succeeded += IsSuccess(bSucceeded, Status, Response) ? 1 : 0;
		});
	Manage.SynthesisResponseDelegate.BindLambda([Counts](bool bSucceeded, int32 Status, const FPaddleSpeechSynthesisResponse& Response)
		{
			Counts[int32(EOperation::Synthesis)].Succeeded += IsSuccess(bSucceeded, Status, Response) && !Response.Result.Audio.IsEmpty() ? 1 : 0;
		});
	Manage.ClassificationResponseDelegate.BindLambda([Counts](bool bSucceeded, int32 Status, const FPaddleSpeechClassificationResponse& Response)
		{
			Counts[int32(EOperation::Classification)].Succeeded += IsSuccess(bSucceeded, Status, Response) && Response.Result.Results.Num() > 0 ? 1 : 0;
		});
	Manage.TextProcessingResponseDelegate.BindLambda([Counts](bool bSucceeded, int32 Status, const FPaddleSpeechTextProcessingResponse& Response)
		{
			Counts[int32(EOperation::TextProcessing)].Succeeded += IsSuccess(bSucceeded, Status, Response) ? 1 : 0;
		});
	Manage.HTTPSynthesisStreamingResponseDelegate.BindLambda([Counts](int32 Status, const FString& Content, bool bComplete)
		{
			// Pieces before the completing call add nothing, so a stream is not counted once per
			// piece.
			Counts[int32(EOperation::StreamingSynthesis)].Succeeded += bComplete && Status == 200 && !Content.IsEmpty() ? 1 : 0;
		});
	Manage.RecognitionStreamingResponseDelegate.BindLambda([this](int32, const FString&, bool bComplete)
		{
			++(bComplete ? Recognition.Completions : Recognition.Pieces);
		});
	Manage.SynthesisStreamingResponseDelegate.BindLambda([this](int32, const FString&, bool bComplete)
		{
			++(bComplete ? Synthesis.Completions : Synthesis.Pieces);
		});
}

void FSoakTraffic::Send(EOperation Operation)
{
	FGuid RequestID;
	switch (Operation)
	{
		case EOperation::Recognition:
		{
			FPaddleSpeechRecognitionRequest Request;
			Request.Audio = AudioBase64;
			Request.SampleRate = SampleRate;
			Request.Lang = TEXT("en_us");
			RequestID = Manage.SpeechRecognition(Request);
			break;
		}
		case EOperation::Synthesis:
		{
			FPaddleSpeechSynthesisRequest Request;
			Request.Text = TEXT("The soak test keeps talking to the server.");
			RequestID = Manage.SpeechSynthesis(Request);
			break;
		}
		case EOperation::Classification:
		{
			FPaddleSpeechClassificationRequest Request;
			Request.Audio = AudioBase64;
			Request.Topk = 2;
			RequestID = Manage.SpeechClassification(Request);
			break;
		}
		case EOperation::TextProcessing:
			RequestID = Manage.TextProcessing(TEXT("is this the soak test it keeps going"));
			break;
		default:
		{
			FPaddleSpeechSynthesisStreamingRequest Request;
			Request.Text = TEXT("Streamed while it is made.");
			RequestID = Manage.SpeechSynthesisByStreaming(ServerUrl, Request);
			break;
		}
	}
	FSoakCounts& Counts = Operations[int32(Operation)];
	++Counts.Sent;
	// Without a valid ID there is nothing to wait for: the request counts as finished at once and,
	// with no success, as a failure.
	if (RequestID.IsValid())
	{
		InFlight.push_back(FInFlight{RequestID, Operation});
	}
	else
	{
		++Counts.Finished;
	}
}

void FSoakTraffic::SendRecognitions(int32 Count)
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Send(EOperation::Recognition);
	}
}

void FSoakTraffic::Step(double NowSeconds)
{
	// Runs backwards because erasing shifts only the later entries, which have been checked
	// already.
	for (size_t Index = InFlight.size(); Index-- > 0;)
	{
		if (!Manage.IsValidRequest(InFlight[Index].RequestID))
		{
			++Operations[int32(InFlight[Index].Operation)].Finished;
			InFlight.erase(InFlight.begin() + std::ptrdiff_t(Index));
		}
	}
	for (int32 Operation = 0; Operation < int32(EOperation::Count) && !bDraining; ++Operation)
	{
		const int64_t Running = Operations[Operation].Sent - Operations[Operation].Finished;
		// Missing is fixed before the first send, so requests that fail at once cannot keep this
		// loop going. Surplus requests are left to run out: with a quota of 1 and 2 running,
		// Missing is -1 and nothing is sent.
		for (int64_t Missing = RequestsPerOperation - Running; Missing > 0; --Missing)
		{
			Send(EOperation(Operation));
		}
	}
	StepRecognitionSession(NowSeconds);
	StepSynthesisSession(NowSeconds);
}

void FSoakTraffic::Enter(FSession& Session, ESessionState State, double NowSeconds)
{
	Session.State = State;
	Session.StateSince = NowSeconds;
}

// Raises Finished but not Succeeded, which is what makes the session a failure, and frees the
// channel for the next one.
bool FSoakTraffic::GiveUpAfter(FSession& Session, double NowSeconds, double LimitSeconds)
{
	if (NowSeconds - Session.StateSince < LimitSeconds)
	{
		return false;
	}
	++Session.Counts.Finished;
	Enter(Session, ESessionState::Idle, NowSeconds);
	return true;
}

void FSoakTraffic::StepRecognitionSession(double NowSeconds)
{
	FSession& Session = Recognition;
	switch (Session.State)
	{
		case ESessionState::Idle:
			if (!bDraining && NowSeconds - Session.StateSince >= SessionPauseSeconds)
			{
				++Session.Counts.Sent;
				Manage.StartSpeechRecognitionByStreaming();
				Enter(Session, ESessionState::Streaming, NowSeconds);
			}
			break;
		case ESessionState::Streaming:
			// The end is asked for only after the listening time, then again on each Step until
			// the manager accepts it or the step limit passes.
			if (NowSeconds - Session.StateSince >= ListenSeconds && Manage.EndSpeechRecognitionByStreaming())
			{
				Session.CompletionsAtEnd = Session.Completions;
				Enter(Session, ESessionState::Ending, NowSeconds);
			}
			else
			{
				GiveUpAfter(Session, NowSeconds, SessionStepLimitSeconds);
			}
			break;
		case ESessionState::Ending:
			StepEnding(Session, NowSeconds);
			break;
	}
}

void FSoakTraffic::StepEnding(FSession& Session, double NowSeconds)
{
	// Compared with the count noted at the end request, so a late completion of an abandoned
	// session that arrived before then is not taken for this one's.
	if (Session.Completions > Session.CompletionsAtEnd)
	{
		++Session.Counts.Finished;
		++Session.Counts.Succeeded;
		Enter(Session, ESessionState::Idle, NowSeconds);
	}
	else
	{
		GiveUpAfter(Session, NowSeconds, SessionStepLimitSeconds);
	}
}

void FSoakTraffic::StepSynthesisSession(double NowSeconds)
{
	FSession& Session = Synthesis;
	switch (Session.State)
	{
		case ESessionState::Idle:
			if (!bDraining && NowSeconds - Session.StateSince >= SessionPauseSeconds)
			{
				++Session.Counts.Sent;
				// Noted before the session starts, so pieces of earlier sessions do not pass for
				// its first.
				Session.PiecesAtStart = Session.Pieces;
				Manage.WSStartSpeechSynthesis(0);
				Manage.WSSpeechSynthesis(TEXT("Real time synthesis, one text at a time."));
				Enter(Session, ESessionState::Streaming, NowSeconds);
			}
			break;
		case ESessionState::Streaming:
			// One new piece proves that audio flows; the end is then requested, and the rest is
			// awaited in Ending.
			if (Session.Pieces > Session.PiecesAtStart)
			{
				// Noted before the end is requested, so a completion raised during that call still
				// counts.
				Session.CompletionsAtEnd = Session.Completions;
				Manage.WSEndSpeechSynthesis();
				Enter(Session, ESessionState::Ending, NowSeconds);
			}
			else
			{
				GiveUpAfter(Session, NowSeconds, SessionStepLimitSeconds);
			}
			break;
		case ESessionState::Ending:
			StepEnding(Session, NowSeconds);
			break;
	}
}

void FSoakTraffic::Drain()
{
	bDraining = true;
}

void FSoakTraffic::Resume()
{
	bDraining = false;
}

// Reflects the last Step, and says nothing of success: sessions given up are idle too.
bool FSoakTraffic::IsIdle() const
{
	return InFlight.empty() && Recognition.State == ESessionState::Idle && Synthesis.State == ESessionState::Idle;
}

std::vector<FSoakCounts> FSoakTraffic::GetCounts() const
{
	std::vector<FSoakCounts> Counts(std::begin(Operations), std::end(Operations));
	Counts.push_back(Recognition.Counts);
	Counts.push_back(Synthesis.Counts);
	return Counts;
}

int64_t FSoakTraffic::GetFailures() const
{
	int64_t Failures = 0;
	for (const FSoakCounts& Counts : GetCounts())
	{
		// Work still in flight is left out: 10 sent, 9 finished and 8 succeeded make 1 failure.
		Failures += Counts.Finished - Counts.Succeeded;
	}
	return Failures;
}
