#pragma once

#include "CoreMinimal.h"
#include "VocalithManage.h"

#include <cstdint>
#include <string>
#include <vector>

/** Counts of one kind of work: started, finished (either way) and finished well. */
struct FSoakCounts
{
	const char* Name = "";
	int64_t Sent = 0;
	int64_t Finished = 0;
	int64_t Succeeded = 0;
};

/**
 * Mixed traffic through the manager, driven from the game thread: every HTTP operation with
 * RequestsPerOperation requests always in flight, and one streaming recognition and one
 * streaming synthesis session after another. A request or session counts as succeeded when
 * the server's answer reached its delegate as a success.
 */
class FSoakTraffic
{
public:
	FSoakTraffic(FVocalithManage& InManage, FString InServerUrl, int32 InRequestsPerOperation);

	/**
	 * Sends Count recognition requests at once, beside the usual ones in flight. Sent first,
	 * they make the server load as many decoders as the traffic can ever need at one time.
	 */
	void SendRecognitions(int32 Count);

	/** Replaces finished requests and moves the streaming sessions on; call after every tick. */
	void Step(double NowSeconds);

	/** Starts nothing new from now on. */
	void Drain();

	/** Starts traffic again after Drain. */
	void Resume();

	/** Nothing is in flight any more. */
	bool IsIdle() const;

	/** The counts of the HTTP operations, then of the two streaming channels. */
	std::vector<FSoakCounts> GetCounts() const;

	int64_t GetFailures() const;

private:
	enum class EOperation : int32
	{
		Recognition,
		Synthesis,
		Classification,
		TextProcessing,
		StreamingSynthesis,
		Count
	};

	enum class ESessionState
	{
		Idle,
		Streaming,
		Ending,
	};

	/** One streaming channel's session in progress and its counts. */
	struct FSession
	{
		FSoakCounts Counts;
		ESessionState State = ESessionState::Idle;
		double StateSince = 0.0;
		int64_t PiecesAtStart = 0;
		int64_t CompletionsAtEnd = 0;
		int64_t Pieces = 0;
		int64_t Completions = 0;
	};

	struct FInFlight
	{
		FGuid RequestID;
		EOperation Operation;
	};

	void Send(EOperation Operation);
	void StepRecognitionSession(double NowSeconds);
	void StepSynthesisSession(double NowSeconds);
	/** Completes a session whose end was asked for once its completion has arrived. */
	void StepEnding(FSession& Session, double NowSeconds);
	/** Ends a session that has waited too long in its state as failed; true when it did. */
	bool GiveUpAfter(FSession& Session, double NowSeconds, double LimitSeconds);
	void Enter(FSession& Session, ESessionState State, double NowSeconds);

	FVocalithManage& Manage;
	FString ServerUrl;
	int32 RequestsPerOperation;
	bool bDraining = false;
	FString AudioBase64;
	FSoakCounts Operations[int32(EOperation::Count)];
	std::vector<FInFlight> InFlight;
	FSession Recognition;
	FSession Synthesis;
};
