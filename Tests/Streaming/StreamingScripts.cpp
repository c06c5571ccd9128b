#include "StreamingScripts.h"

#include "WireJson.h"

namespace VocalithTest
{
namespace
{
std::string SignalOf(const FRecordedFrame& Frame)
{
	const std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
	return Message ? Message->GetString("signal") : std::string();
}
} // namespace

FWebSocketScript RecognitionServer(FRecognitionServerOptions Options)
{
	FWebSocketScript Script;
	Script.OnFrame = [Options = std::move(Options), AudioFrames = 0](const FRecordedFrame& Frame, FWebSocketPeer& Peer) mutable
	{
		auto Finish = [&]()
		{
			const std::string FinalText = Options.bDeployed ? Options.FinalText : std::string();
			const std::optional<std::vector<FWordTime>> Times = Options.bDeployed ? std::optional<std::vector<FWordTime>>(std::vector<FWordTime>{{"x", 0.0, 0.7000000000000001}}) : std::nullopt;
			Peer.SendText(JsonShapes::RecognitionFinished(FinalText, Times, Options.Style));
			if (Options.bDeployed || Options.FinishAfterFrames > 0)
			{
				Peer.Close(1000);
			}
		};
		if (Frame.IsBinary())
		{
			++AudioFrames;
			if (size_t(AudioFrames) <= Options.Partials.size())
			{
				Peer.SendText(JsonShapes::RecognitionPartial(Options.Partials[size_t(AudioFrames) - 1], Options.Style));
			}
			if (AudioFrames == Options.FinishAfterFrames)
			{
				Finish();
			}
			return;
		}
		const std::string Signal = SignalOf(Frame);
		if (Signal == "start")
		{
			Peer.SendText(FWireJson::Object({{"status", "ok"}, {"signal", Options.ReadySignal}}).Write(Options.Style));
		}
		else if (Signal == "end")
		{
			// Audio that follows "end" is not recognised.
			Peer.StopReading();
			Peer.Sleep(Options.EndDelay);
			Finish();
		}
	};
	return Script;
}

std::string AudioPiece(const std::string& Text, int Index)
{
	return Text + "#" + std::to_string(Index);
}

FWebSocketScript SynthesisServer(FSynthesisServerOptions Options)
{
	FWebSocketScript Script;
	Script.OnFrame = [Options = std::move(Options)](const FRecordedFrame& Frame, FWebSocketPeer& Peer)
	{
		const std::optional<FWireJson> Message = FWireJson::Parse(Frame.Bytes);
		if (!Message)
		{
			return;
		}
		const std::string Signal = Message->GetString("signal");
		if (Signal == "start")
		{
			Peer.SendText(JsonShapes::SynthesisSignal(Options.ReadySignal, Options.Session, Options.Style));
		}
		else if (Signal == "end")
		{
			Peer.SendText(JsonShapes::SynthesisSignal(Options.bDeployed ? "connection will be closed" : "finished", Options.Session, Options.Style));
			if (Options.bDeployed)
			{
				Peer.Close(1000);
			}
		}
		else if (Message->Find("text") != nullptr)
		{
			const std::string Text = Message->GetString("text");
			for (int Index = 0; Index < Options.PiecesPerText; ++Index)
			{
				Peer.SendText(JsonShapes::SynthesisAudio(1, AudioPiece(Text, Index), Options.Style));
			}
			Peer.SendText(JsonShapes::SynthesisAudio(2, std::string(), Options.Style));
		}
	};
	return Script;
}
} // namespace VocalithTest
