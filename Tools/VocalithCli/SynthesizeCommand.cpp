#include "CliText.h"
#include "Commands.h"
#include "HttpExchange.h"
#include "SynthesisAudio.h"
#include "VocalithLibrary.h"

FCommandOutcome RunSynthesize(const FCliHost& InHost, const FCliConsole& InConsole, const FSynthesizeOptions& InOptions)
{
	FPaddleSpeechSynthesisRequest Request;
	Request.Text = FromUtf8(InOptions.Text);
	if (InOptions.Speaker)
	{
		Request.SpkId = *InOptions.Speaker;
	}
	if (InOptions.Speed)
	{
		Request.Speed = *InOptions.Speed;
	}
	if (InOptions.Volume)
	{
		Request.Volume = *InOptions.Volume;
	}
	if (InOptions.Rate)
	{
		Request.SampleRate = *InOptions.Rate;
	}
	if (InOptions.SavePath)
	{
		Request.SavePath = FromUtf8(*InOptions.SavePath);
	}

	FPaddleSpeechSynthesisResponse Answer;
	if (std::optional<FCommandOutcome> Failure = ExchangeOverHttp(
			InHost, InConsole, &UVocalithCliListener::OnSynthesis, [&Request](UVocalithSubSystem& SubSystem)
			{
				return SubSystem.SpeechSynthesis(Request);
			},
			Answer))
	{
		return *Failure;
	}
	const std::variant<VocalithWire::FWavInfo, FCommandOutcome> Checked = CheckSynthesisAudio(Answer.Result.Audio);
	if (const FCommandOutcome* Unusable = std::get_if<FCommandOutcome>(&Checked))
	{
		return *Unusable;
	}
	if (!UVocalithLibrary::SaveBase64ToAudioByMemory(Answer.Result.Audio, FromUtf8(InOptions.Out)))
	{
		return FCommandOutcome::Failure(ECliExit::Usage, "Could not write the audio to " + InOptions.Out + "; pass --out with a path in a folder you can write to.");
	}
	// What the file holds, not what the answer's other fields claim.
	const VocalithWire::FWavInfo& Wav = std::get<VocalithWire::FWavInfo>(Checked);
	const std::string Audio = DescribeAudio(Wav.DurationSeconds, Wav.SampleRate);
	InConsole.PrintLine("Wrote " + Audio + " in " + InOptions.Out + ".");
	return FCommandOutcome::Success(Audio + " in " + GetFileName(InOptions.Out));
}
