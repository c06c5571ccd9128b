#include "PaddleSpeechScripts.h"

#include <algorithm>

namespace VocalithTest
{
namespace PaddleSpeechScript
{
namespace
{
// A text frame's JSON object, or nothing for binary frames and text that is not an object.
std::optional<FWireJson> ReadObject(const FRecordedFrame& Frame)
{
	if (!Frame.IsText())
	{
		return std::nullopt;
	}
	std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
	if (!Message || !Message->IsObject())
	{
		return std::nullopt;
	}
	return Message;
}

class FRecognitionSession
{
public:
	explicit FRecognitionSession(FRecognitionExchange InExchange)
		: Exchange(std::move(InExchange))
	{
	}

	void OnFrame(const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		if (Frame.IsBinary())
		{
			OnAudio(Frame, Peer);
			return;
		}
		const std::optional<FWireJson> Message = ReadObject(Frame);
		const FWireJson* Signal = Message ? Message->Find("signal") : nullptr;
		if (!Signal)
		{
			Fail(Peer, Message.has_value());
			return;
		}
		if (Signal->AsString() == "start")
		{
			bStarted = true;
			FrameCount = 0;
			Peer.SendText(JsonShapes::RecognitionReady(Exchange.Style));
		}
		else if (Signal->AsString() == "end")
		{
			OnEnd(Peer);
		}
		else if (IsDeployed())
		{
			Peer.SendText(JsonShapes::RecognitionNoValidJson(Exchange.Style));
		}
	}

private:
	bool IsDeployed() const { return Exchange.Dialect == EServerDialect::Deployed; }

	void OnAudio(const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		if (!bStarted || Frame.Bytes.size() % 2 != 0)
		{
			Fail(Peer, false);
			return;
		}
		const std::string Partial = Exchange.Partials.empty() ? std::string() : Exchange.Partials[std::min(FrameCount, Exchange.Partials.size() - 1)];
		++FrameCount;
		if (IsDeployed() || !Partial.empty())
		{
			Peer.SendText(JsonShapes::RecognitionPartial(Partial, Exchange.Style));
		}
	}

	void OnEnd(FWebSocketPeer& Peer)
	{
		if (!bStarted)
		{
			Fail(Peer, false);
			return;
		}
		if (!IsDeployed())
		{
			Peer.SendText(JsonShapes::RecognitionFinished("", std::nullopt, Exchange.Style));
			return;
		}
		Peer.SendText(JsonShapes::RecognitionFinished(Exchange.FinalText, Exchange.Times, Exchange.Style));
		Peer.Close(1000);
	}

	// A deployed server crashes on what it cannot handle: the link drops without a close frame,
	// after the "no valid json data" answer when the JSON merely lacked "signal".
	void Fail(FWebSocketPeer& Peer, bool bWasJsonObject)
	{
		if (!IsDeployed())
		{
			return;
		}
		if (bWasJsonObject)
		{
			Peer.SendText(JsonShapes::RecognitionNoValidJson(Exchange.Style));
		}
		Peer.Drop();
	}

	FRecognitionExchange Exchange;
	bool bStarted = false;
	size_t FrameCount = 0;
};

class FSynthesisSession
{
public:
	explicit FSynthesisSession(FSynthesisExchange InExchange)
		: Exchange(std::move(InExchange))
	{
	}

	void OnFrame(const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		const std::optional<FWireJson> Message = ReadObject(Frame);
		if (!Message)
		{
			Fail(Peer);
			return;
		}
		if (const FWireJson* Signal = Message->Find("signal"))
		{
			OnSignal(Signal->AsString(), Peer);
		}
		else if (Message->Find("text"))
		{
			OnText(*Message, Peer);
		}
	}

private:
	bool IsDeployed() const { return Exchange.Dialect == EServerDialect::Deployed; }

	void OnSignal(const std::string& Signal, FWebSocketPeer& Peer)
	{
		if (Signal == "start")
		{
			Session = Exchange.Session.empty() ? JsonShapes::NewSessionId() : Exchange.Session;
			Peer.SendText(JsonShapes::SynthesisReady(Session, Exchange.Style));
		}
		else if (Signal == "end")
		{
			if (Session.empty())
			{
				Fail(Peer);
			}
			else if (IsDeployed())
			{
				Peer.SendText(JsonShapes::SynthesisSignal("connection will be closed", Session, Exchange.Style));
				Peer.Close(1000);
			}
			else
			{
				Peer.SendText(JsonShapes::SynthesisSignal("finished", Session, Exchange.Style));
			}
		}
		else if (IsDeployed())
		{
			Peer.SendText(JsonShapes::SynthesisNoValidJson(Exchange.Style));
		}
	}

	void OnText(const FWireJson& Message, FWebSocketPeer& Peer)
	{
		if (Session.empty() || (IsDeployed() && !Message.Find("spk_id")))
		{
			Fail(Peer);
			return;
		}
		if (const auto Refused = Exchange.RefusedTexts.find(Message.GetString("text")); Refused != Exchange.RefusedTexts.end())
		{
			Peer.SendText(JsonShapes::SynthesisRefusal(Refused->second, Exchange.Style));
			return;
		}
		for (size_t Index = 0; Index < Exchange.AudioPieces.size(); ++Index)
		{
			if (!Peer.Sleep(Index < Exchange.Pauses.size() ? Exchange.Pauses[Index] : Exchange.Pause))
			{
				return;
			}
			Peer.SendText(JsonShapes::SynthesisAudio(1, Exchange.AudioPieces[Index], Exchange.Style));
		}
		Peer.SendText(JsonShapes::SynthesisAudio(2, "", Exchange.Style));
	}

	// A deployed server logs the exception and returns, which closes with 1000 and no message.
	void Fail(FWebSocketPeer& Peer)
	{
		if (IsDeployed())
		{
			Peer.Close(1000);
		}
	}

	FSynthesisExchange Exchange;
	std::string Session;
};

template<class TSession, class TExchange>
FWebSocketScript MakeScript(TExchange Exchange)
{
	FWebSocketScript Script;
	// The session object lives in the lambda, which every session copies.
	Script.OnFrame = [Session = TSession(std::move(Exchange))](const FRecordedFrame& Frame, FWebSocketPeer& Peer) mutable
	{
		Session.OnFrame(Frame, Peer);
	};
	return Script;
}
} // namespace

FWebSocketScript Recognition(FRecognitionExchange Exchange)
{
	return MakeScript<FRecognitionSession>(std::move(Exchange));
}

FWebSocketScript Synthesis(FSynthesisExchange Exchange)
{
	return MakeScript<FSynthesisSession>(std::move(Exchange));
}
} // namespace PaddleSpeechScript
} // namespace VocalithTest
