#include "GameThread.h"
#include "HostText.h"
#include "JsonShapes.h"
#include "LogCapture.h"
#include "Modules/ModuleManager.h"
#include "PeakMemory.h"
#include "TestServer.h"
#include "VocalithManage.h"
#include "VoiceTestProject.h"
#include "WebSocket/ASRWebSocket/ASRWebSocketRecognitionSynthesis.h"
#include "WireJson.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace VocalithTest
{
namespace
{
constexpr double SessionDeadlineSeconds = 20.0;
// Long enough to notice a late delivery after the session is over.
constexpr double LateDeliverySeconds = 0.3;
constexpr size_t LargeMessageBytes = 1024 * 1024;
// A frame far past what the client reads, and the most its memory may grow in any session.
constexpr uint64_t OversizedFrameBytes = 100 * 1024 * 1024;
constexpr long MemoryGrowthLimit = 32 * 1024 * 1024;
constexpr int PingFloodCount = 10000;
const std::string SessionId = "1b9d6bcd4e2f11efa1b2c3d4e5f60718";

/** Where in a session the server misbehaves. */
enum class EFaultPoint
{
	/** The handshake is refused with 403. */
	Handshake,
	/** Right after the handshake, before the client's "start". */
	Opened,
	/** In answer to the client's "start". */
	Started,
	/** In answer to the first audio frame (recognition) or text (synthesis). */
	Streaming,
	/** In answer to the client's "end". */
	Ended,
};

enum class EFaultAction
{
	/** A close frame with 1000 (at the handshake: the upgrade is refused with 403). */
	Close,
	/** The upgrade gets no answer: the connection is closed. */
	CutUpgrade,
	/** The upgrade gets an ordinary 200 answer instead of 101. */
	OkToUpgrade,
	/** A frame with a reserved opcode. */
	InvalidFrame,
	/** A masked text frame, which a server must never send. */
	MaskedFrame,
	/** A close frame whose payload is one byte, too short for a status code. */
	BadClose,
	/** A frame header that announces 100 MB, then bytes until the client goes. */
	OversizedFrame,
	/** Ten thousand pings, then the ordinary answer. */
	PingFlood,
	/** The ordinary answer, each message in fragments of three bytes. */
	ThreeByteFragments,
	/** The TCP connection ends without a close frame. */
	Drop,
	/** A text message that is not JSON, then the ordinary answer. */
	GarbageText,
	/** A binary message, then the ordinary answer. */
	BinaryMessage,
	/** A message a thousand times larger than usual, then the ordinary answer. */
	LargeMessage,
};

struct FStreamingFault
{
	const char* Name;
	EFaultPoint Point;
	EFaultAction Action;
};

const FStreamingFault Faults[] = {
	{"HandshakeRefused", EFaultPoint::Handshake, EFaultAction::Close},
	{"CloseWhenOpened", EFaultPoint::Opened, EFaultAction::Close},
	{"CloseAfterStart", EFaultPoint::Started, EFaultAction::Close},
	{"CloseWhileStreaming", EFaultPoint::Streaming, EFaultAction::Close},
	{"CloseAfterEnd", EFaultPoint::Ended, EFaultAction::Close},
	{"DropWhileStreaming", EFaultPoint::Streaming, EFaultAction::Drop},
	{"DropAfterEnd", EFaultPoint::Ended, EFaultAction::Drop},
	{"GarbageText", EFaultPoint::Streaming, EFaultAction::GarbageText},
	{"BinaryInsteadOfText", EFaultPoint::Streaming, EFaultAction::BinaryMessage},
	{"LargeMessage", EFaultPoint::Streaming, EFaultAction::LargeMessage},
	{"UpgradeCut", EFaultPoint::Handshake, EFaultAction::CutUpgrade},
	{"UpgradeAnsweredWith200", EFaultPoint::Handshake, EFaultAction::OkToUpgrade},
	{"InvalidFrame", EFaultPoint::Streaming, EFaultAction::InvalidFrame},
	{"MaskedFrame", EFaultPoint::Streaming, EFaultAction::MaskedFrame},
	{"BadClose", EFaultPoint::Streaming, EFaultAction::BadClose},
	{"OversizedFrame", EFaultPoint::Streaming, EFaultAction::OversizedFrame},
	{"PingFlood", EFaultPoint::Streaming, EFaultAction::PingFlood},
	{"ThreeByteFragments", EFaultPoint::Streaming, EFaultAction::ThreeByteFragments},
};

/** How the channel reports the end a fault makes; nothing for faults whose end the host may see either way (bad frames). */
std::optional<EVocalithChannelEnd> ExpectedChannelEnd(const FStreamingFault& Fault)
{
	if (Fault.Point == EFaultPoint::Handshake)
	{
		return EVocalithChannelEnd::ConnectFailed;
	}
	switch (Fault.Action)
	{
		case EFaultAction::Close:
			return EVocalithChannelEnd::ClosedByServer;
		case EFaultAction::Drop:
			return EVocalithChannelEnd::Dropped;
		default:
			return std::nullopt;
	}
}

bool EndsTheSession(EFaultAction Action)
{
	switch (Action)
	{
		case EFaultAction::Close:
		case EFaultAction::Drop:
		case EFaultAction::InvalidFrame:
		case EFaultAction::MaskedFrame:
		case EFaultAction::BadClose:
		case EFaultAction::OversizedFrame:
			return true;
		default:
			return false;
	}
}

/** The handshake route of the server that the handshake faults meet. */
FHttpHandler UpgradeAnswer(EFaultAction Action)
{
	switch (Action)
	{
		case EFaultAction::CutUpgrade:
			return HttpScript::CutWithoutAnswer();
		case EFaultAction::OkToUpgrade:
			return HttpScript::Reply(200, "OK", {{"Content-Type", "text/plain"}});
		default:
			return HttpScript::ReplyJson(403, JsonShapes::Detail("Forbidden"));
	}
}

std::string PingFlood()
{
	std::string Pings;
	for (int Index = 0; Index < PingFloodCount; ++Index)
	{
		Pings += WebSocketScript::Frame(0x89, "p");
	}
	return Pings;
}

/** Message as text frames of three bytes: a first fragment, continuations, and a final one. */
std::string InThreeByteFragments(const std::string& Message)
{
	std::string Frames;
	for (size_t At = 0; At < Message.size(); At += 3)
	{
		const bool bFinal = At + 3 >= Message.size();
		Frames += WebSocketScript::Frame((bFinal ? 0x80 : 0x00) | (At == 0 ? 0x01 : 0x00), std::string_view(Message).substr(At, 3));
	}
	return Frames;
}

/** One call of a streaming delegate. */
struct FStreamingResult
{
	int32 Code = 0;
	std::string Content;
	bool bComplete = false;

	bool operator==(const FStreamingResult&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const FStreamingResult& Result)
{
	return Out << "(" << Result.Code << ", " << Result.Content.size() << " bytes \"" << Result.Content.substr(0, 16) << "\", " << Result.bComplete << ")";
}

const FStreamingResult Completion{200, "", true};

/** What one channel's server says, and how the plug-in drives and reports that channel. */
struct FStreamingChannel
{
	const char* Name;
	const char* Path;
	/** Which point of the session a client message marks; Handshake for messages to ignore. */
	EFaultPoint (*Classify)(const FRecordedFrame& Frame);
	/** The server's ordinary answer at a point. */
	std::vector<std::string> (*Answer)(EFaultPoint Point);
	/** The large message and what the caller receives for it. */
	std::string LargeMessage;
	FStreamingResult LargeResult;
	/** What the caller receives for the ordinary answer to the first audio frame or text. */
	FStreamingResult Piece;
	FPaddleSpeechStreamingResponseDelegate FVocalithManage::*Delegate;
	void (*Start)(FVocalithManage& Manage);
	/** Ends the session; whether "end" went out, where the channel tells. */
	bool (*End)(FVocalithManage& Manage);
	/** Whether End reports a connection that is gone. */
	bool bEndTellsConnected;
	EVocalithChannel Kind;
	bool (*IsConnected)(FVocalithManage& Manage);
};

std::string SignalOf(const FRecordedFrame& Frame)
{
	const std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
	return Message ? Message->GetString("signal") : std::string();
}

EFaultPoint ClassifyFromSignal(const FRecordedFrame& Frame)
{
	const std::string Signal = SignalOf(Frame);
	return Signal == "start" ? EFaultPoint::Started : Signal == "end" ? EFaultPoint::Ended
	                                                                  : EFaultPoint::Handshake;
}

const FStreamingChannel Channels[] = {
	{"Recognition", "/paddlespeech/asr/streaming",
		[](const FRecordedFrame& Frame)
		{
			return Frame.IsBinary() ? EFaultPoint::Streaming : ClassifyFromSignal(Frame);
		},
		[](EFaultPoint Point)
		{
			switch (Point)
			{
				case EFaultPoint::Started:
					return std::vector<std::string>{JsonShapes::RecognitionReady()};
				case EFaultPoint::Streaming:
					return std::vector<std::string>{JsonShapes::RecognitionPartial("hello")};
				default:
					return std::vector<std::string>{JsonShapes::RecognitionFinished("", std::nullopt)};
			}
		},
		JsonShapes::RecognitionPartial(std::string(LargeMessageBytes, 'x')), FStreamingResult{200, std::string(LargeMessageBytes, 'x'), false},
		FStreamingResult{200, "hello", false},
		&FVocalithManage::RecognitionStreamingResponseDelegate,
		[](FVocalithManage& Manage)
		{
			Manage.StartSpeechRecognitionByStreaming();
		},
		[](FVocalithManage& Manage)
		{
			return Manage.EndSpeechRecognitionByStreaming();
		},
		true,
		EVocalithChannel::Recognition,
		[](FVocalithManage& Manage)
		{
			return Manage.RecognitionChannel->IsConnected();
		}},
	{"Synthesis", "/paddlespeech/tts/streaming",
		[](const FRecordedFrame& Frame)
		{
			const std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
			return Message && Message->Find("text") != nullptr ? EFaultPoint::Streaming : ClassifyFromSignal(Frame);
		},
		[](EFaultPoint Point)
		{
			switch (Point)
			{
				case EFaultPoint::Started:
					return std::vector<std::string>{JsonShapes::SynthesisReady(SessionId)};
				case EFaultPoint::Streaming:
					return std::vector<std::string>{JsonShapes::SynthesisAudio(1, "AAEAAgAD"), JsonShapes::SynthesisAudio(2, "")};
				default:
					return std::vector<std::string>{JsonShapes::SynthesisSignal("finished", SessionId)};
			}
		},
		JsonShapes::SynthesisAudio(1, std::string(LargeMessageBytes, 'Q')), FStreamingResult{1, std::string(LargeMessageBytes, 'Q'), false},
		FStreamingResult{1, "AAEAAgAD", false},
		&FVocalithManage::SynthesisStreamingResponseDelegate,
		[](FVocalithManage& Manage)
		{
			Manage.WSStartSpeechSynthesis(0);
			Manage.WSSpeechSynthesis(TEXT("hello there"));
		},
		[](FVocalithManage& Manage)
		{
			Manage.WSEndSpeechSynthesis();
			return true;
		},
		false,
		EVocalithChannel::Synthesis,
		[](FVocalithManage& Manage)
		{
			return Manage.SynthesisChannel->IsConnected();
		}},
};

void PrintTo(const FStreamingChannel& Channel, std::ostream* Out)
{
	*Out << Channel.Name;
}

void PrintTo(const FStreamingFault& Fault, std::ostream* Out)
{
	*Out << Fault.Name;
}

/**
 * The channel's server: the first session meets the fault (unless it is the handshake's, which
 * another server refuses), every later one goes as it should. FaultDone is set once the fault
 * has happened.
 */
FWebSocketScript MakeScript(const FStreamingChannel& Channel, const FStreamingFault& Fault, std::shared_ptr<std::atomic<bool>> FaultDone)
{
	// Whether the fault took the place of the ordinary answer.
	auto Inject = [&Channel, Fault, FaultDone](FWebSocketPeer& Peer, EFaultPoint Point)
	{
		if (Peer.GetSession() != 0 || Fault.Point != Point)
		{
			return false;
		}
		switch (Fault.Action)
		{
			case EFaultAction::Close:
				Peer.Close(1000);
				*FaultDone = true;
				break;
			case EFaultAction::Drop:
				Peer.Drop();
				*FaultDone = true;
				break;
			case EFaultAction::GarbageText:
				Peer.SendText("\x01garbage {\"signal\":");
				break;
			case EFaultAction::BinaryMessage:
				Peer.SendBinary(std::string("RIFF\0\x01\x02\xff", 8));
				break;
			case EFaultAction::LargeMessage:
				Peer.SendText(Channel.LargeMessage);
				break;
			case EFaultAction::InvalidFrame:
				Peer.SendRaw(WebSocketScript::Frame(0x83, "{}"));
				*FaultDone = true;
				break;
			case EFaultAction::MaskedFrame:
				Peer.SendRaw(WebSocketScript::Frame(0x81, Channel.Answer(Point).front(), true));
				*FaultDone = true;
				break;
			case EFaultAction::BadClose:
				Peer.SendRaw(WebSocketScript::Frame(0x88, "\x03"));
				*FaultDone = true;
				break;
			case EFaultAction::OversizedFrame:
				WebSocketScript::OversizedFrame(OversizedFrameBytes)(Peer);
				*FaultDone = true;
				break;
			case EFaultAction::PingFlood:
				Peer.SendRaw(PingFlood());
				break;
			case EFaultAction::ThreeByteFragments:
				for (const std::string& Message : Channel.Answer(Point))
				{
					Peer.SendRaw(InThreeByteFragments(Message));
				}
				return true;
			case EFaultAction::CutUpgrade:
			case EFaultAction::OkToUpgrade:
				break;
		}
		return false;
	};
	FWebSocketScript Script;
	Script.OnOpen = [Inject](FWebSocketPeer& Peer)
	{
		Inject(Peer, EFaultPoint::Opened);
	};
	Script.OnFrame = [&Channel, Inject, FaultDone, bStreamingAnswered = false](const FRecordedFrame& Frame, FWebSocketPeer& Peer) mutable
	{
		const EFaultPoint Point = Channel.Classify(Frame);
		if (Point == EFaultPoint::Handshake || (Point == EFaultPoint::Streaming && bStreamingAnswered))
		{
			return;
		}
		bStreamingAnswered = bStreamingAnswered || Point == EFaultPoint::Streaming;
		if (!Inject(Peer, Point))
		{
			for (const std::string& Message : Channel.Answer(Point))
			{
				Peer.SendText(Message);
			}
		}
		if (Peer.GetSession() == 0)
		{
			*FaultDone = *FaultDone || Point == EFaultPoint::Streaming;
		}
	};
	return Script;
}

using FCell = std::tuple<FStreamingChannel, FStreamingFault>;

class FStreamingFaultMatrixTest : public testing::TestWithParam<FCell>
{
protected:
	void SetUp() override
	{
		FModuleManager::Get().LoadModuleChecked(TEXT("Vocalith"));
		const auto& [Channel, Fault] = GetParam();
		// Three seconds of a ramp: the microphone keeps sending frames for the whole session.
		WriteWav(Project.GetFolder() / "microphone.wav", 16000, 1, MakeDistinctSamples(3 * 16000));
		Project.UseVirtualMicrophone("microphone.wav");
		Server.OnWebSocket(Channel.Path, MakeScript(Channel, Fault, FaultDone));
		RefusingServer.OnHttp("GET", Channel.Path, UpgradeAnswer(Fault.Action));
		ASSERT_TRUE(Server.Start());
		ASSERT_TRUE(RefusingServer.Start());
		Manage = FVocalithManage::Get();
		(Manage->*Channel.Delegate).BindLambda([this](int32 Code, const FString& Content, bool bComplete)
			{
				Results.push_back(FStreamingResult{Code, ToUtf8(Content), bComplete});
			});
		Manage->ChannelEndDelegate.AddLambda([this](EVocalithChannel InChannel, EVocalithChannelEnd End, int32, const FString&)
			{
				ChannelEnds.emplace_back(InChannel, End);
			});
		Manage->ChannelUnreadableMessageDelegate.AddLambda([this](EVocalithChannel InChannel, const FString&)
			{
				UnreadableMessages.push_back(InChannel);
			});
		Manage->RecognitionFinalTextDelegate.AddLambda([this](const FString& Text)
			{
				FinalTexts.push_back(ToUtf8(Text));
			});
	}

	void TearDown() override
	{
		(Manage->*std::get<0>(GetParam()).Delegate).Unbind();
		Manage->ChannelEndDelegate.Clear();
		Manage->ChannelUnreadableMessageDelegate.Clear();
		Manage->RecognitionFinalTextDelegate.Clear();
	}

	/** The channel's ends reported since the last look, then forgotten. */
	std::vector<std::pair<EVocalithChannel, EVocalithChannelEnd>> TakeChannelEnds()
	{
		return std::exchange(ChannelEnds, {});
	}

	bool HasPiece() const
	{
		return std::any_of(Results.begin(), Results.end(), [](const FStreamingResult& Result)
			{
				return !Result.bComplete;
			});
	}

	bool HasCompletion() const
	{
		return std::any_of(Results.begin(), Results.end(), [](const FStreamingResult& Result)
			{
				return Result.bComplete;
			});
	}

	/** Starts a session, ends it once the first piece has arrived, and ticks until it is over; whether "end" went out. */
	bool RunSession(bool bFaulty)
	{
		const FStreamingChannel& Channel = std::get<0>(GetParam());
		const bool bSessionEnds = bFaulty && EndsTheSession(std::get<1>(GetParam()).Action);
		auto IsCutOff = [&]()
		{
			return bSessionEnds && *FaultDone && !Channel.IsConnected(*Manage);
		};
		Results.clear();
		Channel.Start(*Manage);
		EXPECT_TRUE(PumpUntil([&]()
			{
				return HasPiece() || IsCutOff();
			},
			SessionDeadlineSeconds));
		const bool bEndSent = Channel.End(*Manage);
		EXPECT_TRUE(PumpUntil([&]()
			{
				return HasCompletion() || IsCutOff();
			},
			SessionDeadlineSeconds));
		PumpFor(LateDeliverySeconds);
		return bEndSent;
	}

	FTestProject Project;
	FPeakMemory Memory;
	FTestServer Server;
	/** Has no WebSocket route: it answers every handshake as the fault's action says, with 403 by default. */
	FTestServer RefusingServer;
	std::shared_ptr<std::atomic<bool>> FaultDone = std::make_shared<std::atomic<bool>>(false);
	FVocalithManage* Manage = nullptr;
	FLogCapture Log{"VocalithLog"};
	std::vector<FStreamingResult> Results;
	std::vector<std::pair<EVocalithChannel, EVocalithChannelEnd>> ChannelEnds;
	std::vector<EVocalithChannel> UnreadableMessages;
	std::vector<std::string> FinalTexts;
};

TEST_P(FStreamingFaultMatrixTest, GivesOneOutcomeAndTheNextSessionWorks)
{
	const auto& [Channel, Fault] = GetParam();
	const bool bRefused = Fault.Point == EFaultPoint::Handshake;
	Manage->SetWebSocketURL(FromUtf8(bRefused ? RefusingServer.GetBaseUrl() : Server.GetBaseUrl()));
	if (bRefused)
	{
		Channel.Start(*Manage);
		ASSERT_TRUE(RefusingServer.WaitForRequests(1, std::chrono::seconds(10)));
		PumpFor(LateDeliverySeconds);
		EXPECT_TRUE(Results.empty());
		EXPECT_FALSE(Channel.bEndTellsConnected && Channel.End(*Manage));
	}
	else if (EndsTheSession(Fault.Action))
	{
		const bool bEndSent = RunSession(true);
		EXPECT_TRUE(*FaultDone);
		EXPECT_FALSE(HasCompletion());
		const std::vector<FStreamingResult> Expected = Fault.Point == EFaultPoint::Ended ? std::vector<FStreamingResult>{Channel.Piece} : std::vector<FStreamingResult>{};
		EXPECT_EQ(Results, Expected);
		if (Channel.bEndTellsConnected)
		{
			EXPECT_EQ(bEndSent, Fault.Point == EFaultPoint::Ended);
			EXPECT_FALSE(Channel.End(*Manage));
		}
	}
	else
	{
		RunSession(true);
		std::vector<FStreamingResult> Expected;
		if (Fault.Action == EFaultAction::LargeMessage)
		{
			Expected.push_back(Channel.LargeResult);
		}
		Expected.push_back(Channel.Piece);
		Expected.push_back(Completion);
		EXPECT_EQ(Results, Expected);
	}
	EXPECT_TRUE(Log.GetLines().empty());
	// A fault that ends the connection is reported once, on its own channel, and no other is.
	const std::vector<std::pair<EVocalithChannel, EVocalithChannelEnd>> Ends = TakeChannelEnds();
	if (bRefused || EndsTheSession(Fault.Action))
	{
		ASSERT_EQ(Ends.size(), 1u);
		EXPECT_EQ(Ends[0].first, Channel.Kind);
		if (const std::optional<EVocalithChannelEnd> Expected = ExpectedChannelEnd(Fault))
		{
			EXPECT_EQ(Ends[0].second, *Expected);
		}
	}
	else
	{
		EXPECT_TRUE(Ends.empty());
	}
	// A message that is none of the channel's is reported as such, once; every other message is the channel's.
	const bool bUnreadableSent = Fault.Action == EFaultAction::GarbageText || Fault.Action == EFaultAction::BinaryMessage;
	EXPECT_EQ(std::exchange(UnreadableMessages, {}), std::vector<EVocalithChannel>(bUnreadableSent ? 1 : 0, Channel.Kind));

	if (bPeakMemoryIsMeaningful)
	{
		EXPECT_LT(Memory.GetGrowthBytes(), MemoryGrowthLimit);
	}

	Manage->SetWebSocketURL(FromUtf8(Server.GetBaseUrl()));
	FinalTexts.clear();
	EXPECT_TRUE(RunSession(false));
	EXPECT_TRUE(TakeChannelEnds().empty());
	EXPECT_TRUE(UnreadableMessages.empty());
	const std::vector<std::string> ExpectedFinal = Channel.Kind == EVocalithChannel::Recognition ? std::vector<std::string>{Channel.Piece.Content} : std::vector<std::string>{};
	EXPECT_EQ(FinalTexts, ExpectedFinal);
	ASSERT_FALSE(Results.empty());
	EXPECT_EQ(Results.back(), Completion);
	EXPECT_EQ(std::count(Results.begin(), Results.end(), Completion), 1);
	for (size_t Index = 0; Index + 1 < Results.size(); ++Index)
	{
		EXPECT_EQ(Results[Index], Channel.Piece);
	}
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, FStreamingFaultMatrixTest, testing::Combine(testing::ValuesIn(Channels), testing::ValuesIn(Faults)),
	[](const testing::TestParamInfo<FCell>& Info)
	{
		return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
	});
} // namespace
} // namespace VocalithTest
