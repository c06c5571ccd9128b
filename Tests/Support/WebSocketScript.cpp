#include "WebSocketScript.h"

namespace VocalithTest
{
namespace WebSocketScript
{
FWebSocketStep Text(std::string Bytes)
{
	return [Bytes = std::move(Bytes)](FWebSocketPeer& Peer)
	{
		Peer.SendText(Bytes);
	};
}

FWebSocketStep Binary(std::string Bytes)
{
	return [Bytes = std::move(Bytes)](FWebSocketPeer& Peer)
	{
		Peer.SendBinary(Bytes);
	};
}

FWebSocketStep Close(uint16_t Code, std::string Reason)
{
	return [Code, Reason = std::move(Reason)](FWebSocketPeer& Peer)
	{
		Peer.Close(Code, Reason);
	};
}

FWebSocketStep Drop()
{
	return [](FWebSocketPeer& Peer)
	{
		Peer.Drop();
	};
}

FWebSocketStep Pause(std::chrono::milliseconds Duration)
{
	return [Duration](FWebSocketPeer& Peer)
	{
		Peer.Sleep(Duration);
	};
}

void Run(const std::vector<FWebSocketStep>& Steps, FWebSocketPeer& Peer)
{
	for (const FWebSocketStep& Step : Steps)
	{
		if (!Peer.IsOpen())
		{
			return;
		}
		Step(Peer);
	}
}

FWebSocketScript Replies(std::vector<std::vector<FWebSocketStep>> StepsPerMessage, std::vector<FWebSocketStep> OnOpenSteps)
{
	FWebSocketScript Script;
	Script.OnOpen = [OnOpenSteps = std::move(OnOpenSteps)](FWebSocketPeer& Peer)
	{
		Run(OnOpenSteps, Peer);
	};
	// The counter lives in the lambda, which every session copies, so each session counts from 0.
	Script.OnFrame = [StepsPerMessage = std::move(StepsPerMessage), MessageIndex = size_t(0)](const FRecordedFrame&, FWebSocketPeer& Peer) mutable
	{
		if (MessageIndex < StepsPerMessage.size())
		{
			Run(StepsPerMessage[MessageIndex], Peer);
		}
		++MessageIndex;
	};
	return Script;
}

FWebSocketScript Silent()
{
	return {};
}
} // namespace WebSocketScript
} // namespace VocalithTest
