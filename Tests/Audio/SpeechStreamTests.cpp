#include "Engine/GameInstance.h"
#include "GameThread.h"
#include "HostText.h"
#include "JsonShapes.h"
#include "Modules/ModuleManager.h"
#include "Misc/Base64.h"
#include "Engine/World.h"
#include "LipSyncSignals.h"
#include "PaddleSpeechScripts.h"
#include "VocalithLipSync.h"
#include "VocalithLipSyncAnalyzer.h"
#include "PlayedAudio.h"
#include "SpeechStreamEventRecorder.h"
#include "TestServer.h"
#include "UnusedPort.h"
#include "WebSocketScript.h"
#include "VocalithManage.h"
#include "VocalithSettings.h"
#include "VocalithSpeechStream.h"
#include "VocalithSubSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <ostream>
#include <chrono>
#include <string>
#include <vector>

using namespace VocalithTest;
using std::chrono::milliseconds;

namespace
{
constexpr int32_t StreamRate = 24000;
const char* const StreamingPath = "/paddlespeech/tts/streaming";

/** Pieces of the stream's PCM, each Base64 with its own padding, and the wait before each. */
struct FPacing
{
	const char* Name;
	std::vector<size_t> PieceBytes;
	std::vector<milliseconds> Pauses;
	/** The pieces come slower than they play, so playback must run dry. */
	bool bSlowerThanRealTime;
};

std::vector<FPacing> Pacings()
{
	// Bursts of tiny pieces with odd byte counts, 100 ms gaps, a 48 KB piece (64 KB of Base64) among them.
	FPacing Irregular{"Irregular", {1, 2, 3, 5, 7, 49152, 4001, 3000, 1, 1428}, {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(100), milliseconds(100), milliseconds(0), milliseconds(30), milliseconds(0)}, false};
	// 50 ms of audio every 200 ms: even pieces that arrive together run dry before the next.
	FPacing Slow{"Slow", std::vector<size_t>(6, 2400), std::vector<milliseconds>(6, milliseconds(200)), true};
	// Pieces of 0.45 s as deployed servers send them, the last one 100 ms late: the buffer's lag absorbs it.
	FPacing Late{"Late", std::vector<size_t>(3, 21600), {milliseconds(0), milliseconds(450), milliseconds(550)}, false};
	return {Irregular, Slow, Late};
}

enum class ESource
{
	Http,
	WebSocket,
};

struct FStreamCase
{
	ESource Source;
	FPacing Pacing;
	EProceduralForm Form;
};

void PrintTo(const FStreamCase& Case, std::ostream* Stream)
{
	*Stream << (Case.Source == ESource::Http ? "HTTP, " : "WebSocket, ") << Case.Pacing.Name << ", " << GetFormName(Case.Form);
}

std::string EncodePiece(const std::vector<uint8_t>& Bytes, size_t Offset, size_t Count)
{
	return ToUtf8(FBase64::Encode(Bytes.data() + Offset, uint32(Count)));
}

/** A game instance whose subsystem talks to a test server that tells the stream's sample rate. */
class SpeechStreamServer : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// As the engine does at start-up: the modules load the engine modules they use on the game thread.
		FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
		FModuleManager::Get().LoadModuleChecked(TEXT("VocalithAudio"));
		Server.OnHttp("GET", "/paddlespeech/tts/streaming/samplerate", HttpScript::ReplyJson(200, JsonShapes::SampleRate(StreamRate)));
		ASSERT_TRUE(Server.Start());
		GameInstance = NewObject<UGameInstance>();
		GameInstance->InitializeStandalone();
		SubSystem = GameInstance->GetSubsystem<UVocalithSubSystem>();
		SubSystem->SetURL(FromUtf8(Server.GetBaseUrl()));
		SubSystem->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	}

	void TearDown() override
	{
		GameInstance->Shutdown();
	}

	FTestServer Server;
	UGameInstance* GameInstance = nullptr;
	UVocalithSubSystem* SubSystem = nullptr;
};

class SpeechStreamPlayback : public SpeechStreamServer, public ::testing::WithParamInterface<FStreamCase>
{
};

TEST_P(SpeechStreamPlayback, PlaysEverySampleInOrder)
{
	const FStreamCase& Case = GetParam();
	size_t TotalBytes = 0;
	for (const size_t Bytes : Case.Pacing.PieceBytes)
	{
		TotalBytes += Bytes;
	}
	const std::vector<int16_t> Samples = MakeAudibleSamples(TotalBytes / 2);
	const std::vector<uint8_t> Bytes = ToBytes(Samples);
	std::vector<std::string> Pieces;
	for (size_t Index = 0, Offset = 0; Index < Case.Pacing.PieceBytes.size(); Offset += Case.Pacing.PieceBytes[Index++])
	{
		Pieces.push_back(EncodePiece(Bytes, Offset, Case.Pacing.PieceBytes[Index]));
	}

	FPlayedAudioProject Project(StreamRate, 1, false, Case.Form);
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance);
	USpeechStreamEventRecorder* Recorder = NewObject<USpeechStreamEventRecorder>();
	Recorder->Listen(Stream);

	if (Case.Source == ESource::Http)
	{
		Server.OnHttp("POST", StreamingPath, [Pieces, Pauses = Case.Pacing.Pauses](const FRecordedRequest&, FHttpResponder& Responder)
			{
				Responder.SendHeaders(200);
				for (size_t Index = 0; Index < Pieces.size(); ++Index)
				{
					if (!Responder.Sleep(Pauses[Index]))
					{
						return;
					}
					// Chunk edges fall inside groups of four characters as well as on them.
					const size_t Half = Pieces[Index].size() > 8 ? Pieces[Index].size() / 2 + 1 : Pieces[Index].size();
					Responder.SendChunk(Pieces[Index].substr(0, Half));
					if (Half < Pieces[Index].size())
					{
						Responder.SendChunk(Pieces[Index].substr(Half));
					}
				}
				Responder.EndBody();
			});
		Stream->ListenToHTTPStreaming(SubSystem);
		FPaddleSpeechSynthesisStreamingRequest Request;
		Request.Text = TEXT("Hello there.");
		ASSERT_TRUE(SubSystem->SpeechSynthesisByStreaming(FromUtf8(Server.GetBaseUrl()), Request).IsValid());
	}
	else
	{
		FSynthesisExchange Exchange;
		Exchange.AudioPieces = Pieces;
		Exchange.Pauses = Case.Pacing.Pauses;
		Server.OnWebSocket(StreamingPath, PaddleSpeechScript::Synthesis(Exchange));
		Stream->ListenToSynthesisChannel(SubSystem);
		SubSystem->WSStartSpeechSynthesis(0);
		SubSystem->WSSpeechSynthesis(TEXT("Hello there."));
		// "end" once the text is out; the server answers it after the text's last piece.
		ASSERT_TRUE(PumpUntil([this]
			{
				const std::vector<FRecordedFrame> Frames = Server.GetFrames();
				return std::any_of(Frames.begin(), Frames.end(), [](const FRecordedFrame& Frame)
					{
						return Frame.Bytes.find("\"text\"") != std::string::npos;
					});
			}));
		SubSystem->WSEndSpeechSynthesis();
	}

	ASSERT_TRUE(PumpUntil([Stream]
		{
			return !Stream->IsPlaying();
		}));
	EXPECT_EQ(Stream->GetSampleRate(), StreamRate);
	EXPECT_EQ(Recorder->StartedCount, 1);
	ASSERT_EQ(Recorder->Finished.Num(), 1);
	EXPECT_FLOAT_EQ(Recorder->Finished[0], float(double(Samples.size()) / StreamRate));

	const std::vector<int16_t> Played = Project.ReadPlayed();
	const int32 DeviceUnderflows = FHostAudioDevice::Get().GetStats().Underflows;
	EXPECT_EQ(Stream->GetUnderflowCount(), DeviceUnderflows);
	std::vector<int32> ExpectedCounts;
	for (int32 Count = 1; Count <= DeviceUnderflows; ++Count)
	{
		ExpectedCounts.push_back(Count);
	}
	EXPECT_EQ(std::vector<int32>(Recorder->Underflows.GetData(), Recorder->Underflows.GetData() + Recorder->Underflows.Num()), ExpectedCounts);
	if (Case.Pacing.bSlowerThanRealTime)
	{
		// Silence where the audio ran dry, and none of the audio lost.
		EXPECT_GE(DeviceUnderflows, 1);
		std::vector<int16_t> Audible;
		std::copy_if(Played.begin(), Played.end(), std::back_inserter(Audible), [](int16_t Sample)
			{
				return Sample != 0;
			});
		EXPECT_EQ(Audible, Samples);
	}
	else
	{
		// The jitter buffer's silence, then the audio without a break, then the last block's silence.
		EXPECT_EQ(DeviceUnderflows, 0);
		EXPECT_EQ(TrimSilence(Played), Samples);
	}
}

// Played the same whichever form the engine's procedural sound takes; the lenient one only for comparison.
std::vector<FStreamCase> StreamCases()
{
	std::vector<FStreamCase> Cases;
	for (const ESource Source : {ESource::Http, ESource::WebSocket})
	{
		for (const FPacing& Pacing : Pacings())
		{
			Cases.push_back({Source, Pacing, EProceduralForm::Engine});
		}
	}
	for (const FPacing& Pacing : Pacings())
	{
		Cases.push_back({ESource::Http, Pacing, EProceduralForm::Lenient});
	}
	return Cases;
}

INSTANTIATE_TEST_SUITE_P(SourcesAndPacings, SpeechStreamPlayback, ::testing::ValuesIn(StreamCases()),
	[](const ::testing::TestParamInfo<FStreamCase>& Info)
	{
		return std::string(Info.param.Source == ESource::Http ? "Http" : "WebSocket") + Info.param.Pacing.Name + (Info.param.Form == EProceduralForm::Lenient ? GetFormName(Info.param.Form) : "");
	});

class SpeechStreamOfRefusedText : public SpeechStreamServer
{
};

// A refused text brings the stream no audio. The caller ends the session on the refusal, as it would
// once a spoken text's audio came, and the stream finishes as the session does, with nothing played.
TEST_F(SpeechStreamOfRefusedText, FinishesWithNothingPlayedWhenTheCallerEndsTheSessionOnTheRefusal)
{
	FSynthesisExchange Exchange;
	Exchange.RefusedTexts = {{"Refused.", "invalid text"}};
	Server.OnWebSocket(StreamingPath, PaddleSpeechScript::Synthesis(Exchange));
	FPlayedAudioProject Project(StreamRate, 1, false);
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance);
	USpeechStreamEventRecorder* Recorder = NewObject<USpeechStreamEventRecorder>();
	Recorder->Listen(Stream);
	Stream->ListenToSynthesisChannel(SubSystem);

	struct FEndOnRefusal
	{
		FDelegateHandle Handle;
		~FEndOnRefusal() { FVocalithManage::Get()->SynthesisTextRefusedDelegate.Remove(Handle); }
	} EndOnRefusal;
	int32 RefusedCount = 0;
	bool bPlayingAtRefusal = false;
	EndOnRefusal.Handle = FVocalithManage::Get()->SynthesisTextRefusedDelegate.AddLambda([&](const FString&, const FString&)
		{
			++RefusedCount;
			bPlayingAtRefusal = Stream->IsPlaying();
			SubSystem->WSEndSpeechSynthesis();
		});
	SubSystem->WSStartSpeechSynthesis(0);
	SubSystem->WSSpeechSynthesis(TEXT("Refused."));

	ASSERT_TRUE(PumpUntil([Stream]
		{
			return !Stream->IsPlaying();
		}));
	EXPECT_EQ(RefusedCount, 1);
	EXPECT_TRUE(bPlayingAtRefusal) << "the refusal alone finished the stream";
	EXPECT_EQ(Recorder->StartedCount, 0);
	ASSERT_EQ(Recorder->Finished.Num(), 1);
	EXPECT_EQ(Recorder->Finished[0], 0.0f);
	EXPECT_TRUE(TrimSilence(Project.ReadPlayed()).empty());
}

/** How the server ends the synthesis channel before the session's end. */
struct FChannelEndCase
{
	const char* Name;
	EVocalithChannelEnd End;
};

void PrintTo(const FChannelEndCase& Case, std::ostream* Stream)
{
	*Stream << Case.Name;
}

class SpeechStreamOfEndedChannel : public SpeechStreamServer, public ::testing::WithParamInterface<FChannelEndCase>
{
};

// The audio that came before the channel ended plays out, then the stream finishes once, as at the
// session's end. A recognition channel's end, which comes first here, leaves the stream playing.
TEST_P(SpeechStreamOfEndedChannel, PlaysOutWhatCameThenFinishesOnce)
{
	const FChannelEndCase& Case = GetParam();
	const std::vector<int16_t> Samples = MakeAudibleSamples(StreamRate / 10);
	const bool bConnects = Case.End != EVocalithChannelEnd::ConnectFailed;
	if (bConnects)
	{
		const FWebSocketStep EndStep = Case.End == EVocalithChannelEnd::Dropped ? WebSocketScript::Drop() : WebSocketScript::Close(1011, "synthesis worker lost");
		Server.OnWebSocket(StreamingPath, WebSocketScript::Replies({{WebSocketScript::Text(JsonShapes::SynthesisReady(JsonShapes::NewSessionId()))}, {WebSocketScript::Text(JsonShapes::SynthesisAudio(1, EncodePiece(ToBytes(Samples), 0, Samples.size() * 2))), EndStep}}));
	}
	else
	{
		Server.OnHttp("GET", StreamingPath, HttpScript::ReplyJson(403, JsonShapes::Detail("Forbidden")));
	}
	FPlayedAudioProject Project(StreamRate, 1, false);
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance);
	USpeechStreamEventRecorder* Recorder = NewObject<USpeechStreamEventRecorder>();
	Recorder->Listen(Stream);
	Stream->ListenToSynthesisChannel(SubSystem);

	struct FRecordEnds
	{
		FDelegateHandle Handle;
		~FRecordEnds() { FVocalithManage::Get()->ChannelEndDelegate.Remove(Handle); }
	} RecordEnds;
	std::vector<EVocalithChannelEnd> SynthesisEnds;
	RecordEnds.Handle = FVocalithManage::Get()->ChannelEndDelegate.AddLambda([&](EVocalithChannel Channel, EVocalithChannelEnd End, int32, const FString&)
		{
			if (Channel == EVocalithChannel::Synthesis)
			{
				SynthesisEnds.push_back(End);
			}
		});
	FVocalithManage::Get()->ChannelEndDelegate.Broadcast(EVocalithChannel::Recognition, EVocalithChannelEnd::Dropped, 0, TEXT("recognition gone"));
	SubSystem->WSStartSpeechSynthesis(0);
	SubSystem->WSSpeechSynthesis(TEXT("Hello there."));

	ASSERT_TRUE(PumpUntil([Stream]
		{
			return !Stream->IsPlaying();
		}));
	EXPECT_EQ(SynthesisEnds, std::vector<EVocalithChannelEnd>{Case.End});
	ASSERT_EQ(Recorder->Finished.Num(), 1);
	const std::vector<int16_t> Expected = bConnects ? Samples : std::vector<int16_t>();
	EXPECT_FLOAT_EQ(Recorder->Finished[0], float(double(Expected.size()) / StreamRate));
	EXPECT_EQ(TrimSilence(Project.ReadPlayed()), Expected);
	PumpFor(0.05);
	EXPECT_EQ(Recorder->Finished.Num(), 1);
}

const FChannelEndCase ChannelEndCases[] = {
	{"ClosedByServerMidStream", EVocalithChannelEnd::ClosedByServer},
	{"DroppedMidStream", EVocalithChannelEnd::Dropped},
	{"ConnectFailed", EVocalithChannelEnd::ConnectFailed},
};

INSTANTIATE_TEST_SUITE_P(ChannelEnds, SpeechStreamOfEndedChannel, ::testing::ValuesIn(ChannelEndCases),
	[](const ::testing::TestParamInfo<FChannelEndCase>& Info)
	{
		return std::string(Info.param.Name);
	});

/** How the HTTP request a stream follows ends. */
enum class ERequestEnd
{
	NothingSent,
	ConnectionRefused,
	BodyCutMidStream,
	TimeLimitPassedMidStream,
	CancelledMidStream,
	AnotherRequestFails,
	AnotherRequestSucceeds,
};

struct FRequestEndCase
{
	const char* Name;
	ERequestEnd End;
	/** The followed request's outcome. */
	EVocalithOutcome Outcome;
};

void PrintTo(const FRequestEndCase& Case, std::ostream* Stream)
{
	*Stream << Case.Name;
}

class SpeechStreamOfFollowedRequest : public SpeechStreamServer, public ::testing::WithParamInterface<FRequestEndCase>
{
};

// The server sends the first half of the audio, then ends the exchange as the case says, or, once
// another streamed request has ended meanwhile (failed, or answered with audio of its own), sends
// the second half and ends the body. What came before the followed request's failure plays out,
// then the stream finishes once; another request's end leaves it playing its own body, once.
TEST_P(SpeechStreamOfFollowedRequest, PlaysOutWhatCameThenFinishesOnce)
{
	const FRequestEndCase& Case = GetParam();
	const std::vector<int16_t> Samples = MakeAudibleSamples(StreamRate / 10);
	const std::vector<uint8_t> Bytes = ToBytes(Samples);
	const size_t HalfBytes = Bytes.size() / 2;
	const std::string FirstHalf = EncodePiece(Bytes, 0, HalfBytes);
	const bool bOtherRequest = Case.End == ERequestEnd::AnotherRequestFails || Case.End == ERequestEnd::AnotherRequestSucceeds;
	const std::string OtherText = "Another voice.";
	const std::string OtherBody = EncodePiece(ToBytes(MakeAudibleSamples(StreamRate / 40)), 0, StreamRate / 20);
	const std::shared_ptr<std::atomic<bool>> OtherEnded = std::make_shared<std::atomic<bool>>(false);
	Server.OnHttp("POST", StreamingPath, [bOtherRequest, End = Case.End, FirstHalf, SecondHalf = EncodePiece(Bytes, HalfBytes, Bytes.size() - HalfBytes), OtherText, OtherBody, OtherEnded](const FRecordedRequest& Recorded, FHttpResponder& Responder)
		{
			Responder.SendHeaders(200);
			if (Recorded.Body.find(OtherText) != std::string::npos)
			{
				Responder.SendChunk(OtherBody);
				Responder.EndBody();
				return;
			}
			Responder.SendChunk(FirstHalf);
			while (bOtherRequest && !*OtherEnded)
			{
				if (!Responder.Sleep(milliseconds(5)))
				{
					return;
				}
			}
			if (End == ERequestEnd::BodyCutMidStream)
			{
				Responder.Cut();
				return;
			}
			if (!bOtherRequest)
			{
				Responder.Stall();
				return;
			}
			Responder.SendChunk(SecondHalf);
			Responder.EndBody();
		});

	UVocalithSettings* Settings = GetMutableDefault<UVocalithSettings>();
	struct FRestoreTimeLimit
	{
		UVocalithSettings* Settings;
		float Seconds;
		~FRestoreTimeLimit() { Settings->StreamingSynthesisTimeout = Seconds; }
	} RestoreTimeLimit{Settings, Settings->StreamingSynthesisTimeout};
	if (Case.End == ERequestEnd::TimeLimitPassedMidStream)
	{
		Settings->StreamingSynthesisTimeout = 0.4f;
	}
	struct FRecordCompletions
	{
		FDelegateHandle Handle;
		~FRecordCompletions() { FVocalithManage::Get()->RequestCompleteDelegate.Remove(Handle); }
	} RecordCompletions;
	TMap<FGuid, EVocalithOutcome> Outcomes;
	RecordCompletions.Handle = FVocalithManage::Get()->RequestCompleteDelegate.AddLambda([&Outcomes](const FVocalithRequestCompletion& Completion)
		{
			Outcomes.Add(Completion.RequestID, Completion.Outcome);
		});

	FPlayedAudioProject Project(StreamRate, 1, false);
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance);
	USpeechStreamEventRecorder* Recorder = NewObject<USpeechStreamEventRecorder>();
	Recorder->Listen(Stream);
	const FUnusedPort UnusedPort;
	FPaddleSpeechSynthesisStreamingRequest Request;
	Request.Text = TEXT("Hello there.");
	const std::string ServerUrl = Case.End == ERequestEnd::ConnectionRefused ? UnusedPort.GetUrl() : Server.GetBaseUrl();
	const FGuid RequestID = SubSystem->SpeechSynthesisByStreaming(Case.End == ERequestEnd::NothingSent ? FString() : FromUtf8(ServerUrl), Request);
	Stream->ListenToHTTPStreamingRequest(SubSystem, RequestID);

	const size_t FirstHalfLength = FirstHalf.size();
	if (Case.End == ERequestEnd::CancelledMidStream || bOtherRequest)
	{
		struct FWatchProgress
		{
			FDelegateHandle Handle;
			~FWatchProgress() { FVocalithManage::Get()->StreamingProgressDelegate.Remove(Handle); }
		} WatchProgress;
		bool bFirstHalfCame = false;
		WatchProgress.Handle = FVocalithManage::Get()->StreamingProgressDelegate.AddLambda([&](const FGuid& ID, int32, const FString& Content)
			{
				bFirstHalfCame |= ID == RequestID && size_t(Content.Len()) >= FirstHalfLength;
			});
		ASSERT_TRUE(PumpUntil([&]
			{
				return bFirstHalfCame;
			}));
	}
	if (Case.End == ERequestEnd::CancelledMidStream)
	{
		SubSystem->CancelRequest(RequestID);
	}
	bool bPlayingAfterOtherEnded = true;
	if (bOtherRequest)
	{
		const bool bOtherFails = Case.End == ERequestEnd::AnotherRequestFails;
		FPaddleSpeechSynthesisStreamingRequest OtherRequest;
		OtherRequest.Text = FromUtf8(OtherText);
		const FGuid OtherID = SubSystem->SpeechSynthesisByStreaming(FromUtf8(bOtherFails ? UnusedPort.GetUrl() : Server.GetBaseUrl()), OtherRequest);
		ASSERT_TRUE(PumpUntil([&]
			{
				return Outcomes.Contains(OtherID);
			}));
		EXPECT_EQ(Outcomes[OtherID], bOtherFails ? EVocalithOutcome::ConnectionFailed : EVocalithOutcome::Succeeded);
		bPlayingAfterOtherEnded = Stream->IsPlaying();
		*OtherEnded = true;
	}

	ASSERT_TRUE(PumpUntil([Stream]
		{
			return !Stream->IsPlaying();
		}));
	EXPECT_TRUE(bPlayingAfterOtherEnded) << "another request's end finished the stream";
	ASSERT_TRUE(Outcomes.Contains(RequestID));
	EXPECT_EQ(Outcomes[RequestID], Case.Outcome);
	std::vector<int16_t> Expected;
	if (Case.End != ERequestEnd::NothingSent && Case.End != ERequestEnd::ConnectionRefused)
	{
		const size_t Count = bOtherRequest ? Samples.size() : HalfBytes / 2;
		Expected.assign(Samples.begin(), Samples.begin() + Count);
	}
	ASSERT_EQ(Recorder->Finished.Num(), 1);
	EXPECT_FLOAT_EQ(Recorder->Finished[0], float(double(Expected.size()) / StreamRate));
	EXPECT_EQ(TrimSilence(Project.ReadPlayed()), Expected);
	PumpFor(0.05);
	EXPECT_EQ(Recorder->Finished.Num(), 1);
}

const FRequestEndCase RequestEndCases[] = {
	{"NothingSent", ERequestEnd::NothingSent, EVocalithOutcome::NotSent},
	{"ConnectionRefused", ERequestEnd::ConnectionRefused, EVocalithOutcome::ConnectionFailed},
	{"BodyCutMidStream", ERequestEnd::BodyCutMidStream, EVocalithOutcome::ConnectionFailed},
	{"TimeLimitPassedMidStream", ERequestEnd::TimeLimitPassedMidStream, EVocalithOutcome::TimedOut},
	{"CancelledMidStream", ERequestEnd::CancelledMidStream, EVocalithOutcome::Cancelled},
	{"AnotherRequestFailsMidStream", ERequestEnd::AnotherRequestFails, EVocalithOutcome::Succeeded},
	{"AnotherRequestSucceedsMidStream", ERequestEnd::AnotherRequestSucceeds, EVocalithOutcome::Succeeded},
};

INSTANTIATE_TEST_SUITE_P(RequestEnds, SpeechStreamOfFollowedRequest, ::testing::ValuesIn(RequestEndCases),
	[](const ::testing::TestParamInfo<FRequestEndCase>& Info)
	{
		return std::string(Info.param.Name);
	});

TEST(SpeechStreamSampleRate, IsSixteenThousandWhenTheServerGivesNone)
{
	FTestServer Server;
	ASSERT_TRUE(Server.Start());
	UGameInstance* GameInstance = NewObject<UGameInstance>();
	GameInstance->InitializeStandalone();
	GameInstance->GetSubsystem<UVocalithSubSystem>()->SetURL(FromUtf8(Server.GetBaseUrl()));
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance);
	EXPECT_TRUE(PumpUntil([Stream]
		{
			return Stream->GetSampleRate() != 0;
		}));
	EXPECT_EQ(Stream->GetSampleRate(), 16000);
	Stream->Stop();
	GameInstance->Shutdown();
}
} // namespace

TEST_F(SpeechStreamServer, LipSyncFollowsTheStreamAsItPlaysThroughAnUnderflow)
{
	// Two vowels whose pieces come in uneven sizes, the second half a second late: playback runs dry between them.
	std::vector<int16_t> Samples = LipSyncSignals::Vowel(StreamRate, 0.3, 780.0, 1250.0);
	LipSyncSignals::Append(Samples, LipSyncSignals::Vowel(StreamRate, 0.3, 320.0, 800.0));
	const std::vector<uint8_t> Bytes = ToBytes(Samples);
	const size_t Half = Bytes.size() / 2;
	const std::vector<std::pair<size_t, milliseconds>> Pieces = {{Half - 4000, milliseconds(0)}, {3999, milliseconds(20)}, {1, milliseconds(0)}, {Half - 7, milliseconds(500)}, {7, milliseconds(10)}};
	TArray<FVocalithLipSyncFrame> Frames;
	FString Error;
	ASSERT_TRUE(FVocalithLipSyncAnalyzer::AnalyzePCM(LipSyncSignals::ToPCM(Samples), StreamRate, Frames, Error));

	FPlayedAudioProject Project(StreamRate, 1, false);
	UVocalithSpeechStream* Stream = UVocalithSpeechStream::CreateSpeechStream(GameInstance, 0, 0.05f);
	UWorld* World = GameInstance->GetWorld();
	UVocalithLipSync* LipSync = NewObject<UVocalithLipSync>(World);
	LipSync->AttackSeconds = 0.0f;
	LipSync->ReleaseSeconds = 0.0f;
	LipSync->RegisterComponent();
	World->BeginPlay();
	LipSync->FollowSpeechStream(Stream);
	Server.OnHttp("POST", StreamingPath, [Bytes, Pieces](const FRecordedRequest&, FHttpResponder& Responder)
		{
			Responder.SendHeaders(200);
			size_t Offset = 0;
			for (const auto& [Count, Pause] : Pieces)
			{
				if (!Responder.Sleep(Pause))
				{
					return;
				}
				Responder.SendChunk(EncodePiece(Bytes, Offset, Count));
				Offset += Count;
			}
			Responder.EndBody();
		});
	Stream->ListenToHTTPStreaming(SubSystem);
	FPaddleSpeechSynthesisStreamingRequest Request;
	Request.Text = TEXT("Hello there.");
	ASSERT_TRUE(SubSystem->SpeechSynthesisByStreaming(FromUtf8(Server.GetBaseUrl()), Request).IsValid());

	// Each tick: the weights shown, or none for a closed mouth while the stream still plays.
	std::vector<TArray<float>> Shown;
	ASSERT_TRUE(PumpUntil([&]
		{
			World->Tick(LEVELTICK_All, 0.01f);
			if (LipSync->IsFollowingAudio())
			{
				Shown.push_back(LipSync->GetVisemeWeights());
			}
			else if (Stream->IsPlaying() && !Shown.empty() && !Shown.back().IsEmpty())
			{
				EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));
				Shown.emplace_back();
			}
			return !Stream->IsPlaying();
		}));
	EXPECT_GE(Stream->GetUnderflowCount(), 1);
	// The first vowel, a closed mouth where the audio ran dry, then the second vowel, in playing order. A
	// steady vowel's frames repeat, so each shown frame is looked for from the one before it on.
	const auto Gap = std::find_if(Shown.begin(), Shown.end(), [](const TArray<float>& Weights)
		{
			return Weights.IsEmpty();
		});
	ASSERT_NE(Gap, Shown.end());
	int Last = 0;
	for (auto It = Shown.begin(); It != Shown.end(); ++It)
	{
		if (It->IsEmpty())
		{
			continue;
		}
		const int Frame = LipSyncSignals::FindFrame(Frames, *It, Last);
		ASSERT_GE(Frame, 0) << "a frame shown out of playing order after frame " << Last;
		Last = Frame;
		EXPECT_EQ(Frame < 30, It < Gap) << Frame;
	}
	World->Tick(LEVELTICK_All, 0.01f);
	EXPECT_EQ(LipSync->GetDominantViseme(), TEXT("sil"));
	EXPECT_EQ(LipSync->GetMouthOpen(), 0.0f);
}
