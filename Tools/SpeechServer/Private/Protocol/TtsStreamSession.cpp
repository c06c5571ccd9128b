#include "TtsStreamSession.h"

#include "JsonWriter.h"
#include "PcmPieceAssembler.h"

#include <cmath>
#include <cstdio>

namespace VocalithServer
{
namespace websocket = boost::beast::websocket;

namespace
{
// Texts waiting for synthesis before reading pauses.
constexpr int MaxPendingTexts = 16;
// 0.3 s at 16 kHz, as in the HTTP stream.
constexpr size_t PieceSamples = 4800;

std::string MakeSignal(std::string_view Signal, std::string_view Session)
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("status").Integer(0).Key("signal").String(Signal);
	if (!Session.empty())
	{
		Writer.Key("session").String(Session);
	}
	Writer.EndObject();
	return Writer.TakeText();
}
} // namespace

FTtsStreamSession::FTtsStreamSession(boost::beast::tcp_stream&& Stream, FServerContext& InContext, FCountedSlot InConnection, FCountedSlot InSession)
	: FStreamingSession(std::move(Stream), InContext, std::move(InConnection), std::move(InSession), "/paddlespeech/tts/streaming")
{
}

bool FTtsStreamSession::OnText(std::string_view Text)
{
	rapidjson::Document Message;
	std::string Error;
	if (!VocalithWire::ParseJson(Text, Message, Error) || !Message.IsObject())
	{
		Send(MakeSignal("no valid json data", {}), false);
		return false;
	}
	const rapidjson::Value* Signal = VocalithWire::FindMember(Message, "signal");
	if (Signal != nullptr)
	{
		if (Signal->IsString() && VocalithWire::StringView(*Signal) == "start")
		{
			OnStart();
			return true;
		}
		if (Signal->IsString() && VocalithWire::StringView(*Signal) == "end")
		{
			OnEnd();
			return true;
		}
		Send(MakeSignal("no valid json data", {}), false);
		return false;
	}
	// A message with neither a signal nor a text is ignored, as deployed servers do.
	if (VocalithWire::FindMember(Message, "text") == nullptr)
	{
		return false;
	}
	OnSynthesisText(Message);
	return true;
}

bool FTtsStreamSession::OnBinary(std::span<const uint8_t>)
{
	Refuse("binary messages are not accepted", websocket::close_code::unknown_data);
	return false;
}

void FTtsStreamSession::RefuseSession(std::string_view Reason)
{
	Refuse(Reason, websocket::close_code::policy_error);
}

void FTtsStreamSession::OnStart()
{
	MarkStarted();
	bStarted = true;
	Send(MakeSignal("server ready", SessionId));
}

void FTtsStreamSession::OnSynthesisText(const rapidjson::Value& Message)
{
	if (!bStarted)
	{
		Refuse("text before start", websocket::close_code::policy_error);
		return;
	}
	if (bEnding)
	{
		return;
	}
	const rapidjson::Value& Text = *VocalithWire::FindMember(Message, "text");
	const rapidjson::Value* Speaker = VocalithWire::FindMember(Message, "spk_id");
	if (!Text.IsString())
	{
		RefuseText("text is not a string");
		return;
	}
	if (Speaker != nullptr && !(Speaker->IsNumber() && std::trunc(Speaker->GetDouble()) == Speaker->GetDouble() && std::abs(Speaker->GetDouble()) < 1e9))
	{
		RefuseText("spk_id is not an integer");
		return;
	}
	const int SpeakerId = Speaker != nullptr ? static_cast<int>(Speaker->GetDouble()) : 0;
	std::string Speakable;
	if (std::optional<std::string> Problem = Context.Api.PrepareSynthesis(VocalithWire::StringView(Text), SpeakerId, 1.0, Speakable))
	{
		RefuseText(std::move(*Problem));
		return;
	}
	++Texts;
	Synthesize(std::move(Speakable), SpeakerId);
}

void FTtsStreamSession::AddPendingText()
{
	if (++PendingTexts >= MaxPendingTexts)
	{
		PauseReading();
	}
}

void FTtsStreamSession::FinishPendingText()
{
	if (--PendingTexts < MaxPendingTexts)
	{
		ResumeReading();
	}
}

void FTtsStreamSession::Synthesize(std::string Text, int SpeakerId)
{
	AddPendingText();
	Work->Post([Self = SharedAs<FTtsStreamSession>(), Text = std::move(Text), SpeakerId]
		{
			if (Self->HasEnded())
			{
				return;
			}
			FPcmPieceAssembler Assembler(PieceSamples);
			auto PostPiece = [&Self](std::string Piece, size_t SampleCount)
			{
				Self->OnStrand([Self, Piece = std::move(Piece), SampleCount]
					{
						++Self->Pieces;
						Self->AudioSamples += SampleCount;
						Self->SendAudioStatus(1, Piece);
					});
			};
			const std::optional<FSynthesisProblem> Problem = Self->Context.Api.SynthesizeBounded(Text, FSynthesisSettings{SpeakerId, 1.0, Self->SessionId}, [&](std::span<const int16_t> Samples)
				{
					for (std::string& Piece : Assembler.Add(Samples))
					{
						PostPiece(std::move(Piece), PieceSamples);
					}
					return !Self->HasEnded();
				});
			if (!Problem)
			{
				const size_t RestSamples = Assembler.GetPendingSamples();
				std::string Rest = Assembler.Flush();
				if (!Rest.empty())
				{
					PostPiece(std::move(Rest), RestSamples);
				}
			}
			Self->OnStrand([Self, Problem]
				{
					if (Problem)
					{
						Self->Context.Log.Write(ELogLevel::Warning, Self->MakeLogLine().Add("message", "text " + std::to_string(Self->Texts) + " failed").Add("note", Problem->Note, "(", ")"));
					}
					Self->SendAudioStatus(Problem ? -1 : 2, "", Problem ? Problem->Description : "");
					Self->FinishPendingText();
				});
		});
}

void FTtsStreamSession::OnEnd()
{
	if (!bStarted)
	{
		Refuse("end before start", websocket::close_code::policy_error);
		return;
	}
	if (bEnding)
	{
		return;
	}
	bEnding = true;
	// Through the work queue, so that "finished" follows the audio of every text before it.
	Work->Post([Self = SharedAs<FTtsStreamSession>()]
		{
			Self->OnStrand([Self]
				{
					Self->Send(MakeSignal("finished", Self->SessionId));
					Self->CloseAfterSending(websocket::close_code::normal, "finished");
				});
		});
}

void FTtsStreamSession::SendAudioStatus(int Status, std::string_view Audio, std::string_view Problem)
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("status").Integer(Status).Key("audio").String(Audio);
	if (!Problem.empty())
	{
		Writer.Key("message").String(Problem);
	}
	Writer.EndObject();
	Send(Writer.TakeText());
}

void FTtsStreamSession::RefuseText(std::string Problem)
{
	// Through the work queue, so that the refusal follows the audio of every text before it: a
	// client tells which text was refused by the order of the answers. It waits there as a text
	// does, so it counts as one: a client sending refused texts fast is paused as well.
	AddPendingText();
	Work->Post([Self = SharedAs<FTtsStreamSession>(), Problem = std::move(Problem)]() mutable
		{
			Self->OnStrand([Self, Problem = std::move(Problem)]
				{
					Self->SendAudioStatus(-1, "", Problem);
					Self->FinishPendingText();
				});
		});
}

void FTtsStreamSession::Refuse(std::string_view Message, websocket::close_code Code)
{
	SendAudioStatus(-1, "", Message);
	CloseAfterSending(Code, Message);
}

bool FTtsStreamSession::IsAwaitingServer() const
{
	return PendingTexts > 0;
}

std::string FTtsStreamSession::DescribeSession() const
{
	char Text[96];
	std::snprintf(Text, sizeof(Text), "%d texts, %d pieces, %.2f s audio", Texts, Pieces, static_cast<double>(AudioSamples) / Context.Api.GetStreamingSampleRate());
	return Text;
}
} // namespace VocalithServer
