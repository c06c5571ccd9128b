#include "SynthesisAudio.h"

#include "Misc/Base64.h"

std::variant<VocalithWire::FWavInfo, FCommandOutcome> CheckSynthesisAudio(const FString& InBase64)
{
	if (InBase64.IsEmpty())
	{
		return UnusableAnswer("it holds no audio");
	}
	TArray<uint8> Bytes;
	if (!FBase64::Decode(InBase64, Bytes, EBase64Mode::Standard))
	{
		return UnusableAnswer("its audio is not Base64");
	}
	std::string Problem;
	const std::optional<VocalithWire::FWavInfo> Info = VocalithWire::InspectWav({Bytes.GetData(), static_cast<size_t>(Bytes.Num())}, Problem);
	if (!Info)
	{
		return UnusableAnswer("its audio " + Problem);
	}
	return *Info;
}

FCommandOutcome UnusableAnswer(const std::string& InWhy)
{
	return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server's answer was unusable: " + InWhy + "; check that --url points at a PaddleSpeech server, or read the server's log.");
}
