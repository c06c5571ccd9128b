#include "CliText.h"
#include "Commands.h"
#include "HttpExchange.h"
#include "VocalithLibrary.h"

FCommandOutcome RunRecognize(const FCliHost& InHost, const FCliConsole& InConsole, const FRecognizeOptions& InOptions)
{
	FPaddleSpeechRecognitionRequest Request;
	if (!UVocalithLibrary::LoadAudioToBase64ByLocal(FromUtf8(InOptions.File), Request.Audio))
	{
		return FCommandOutcome::Failure(ECliExit::Usage, "Could not read " + InOptions.File + "; pass the path of a non-empty WAV or PCM file.");
	}
	if (InOptions.Format)
	{
		Request.AudioFormat = FromUtf8(*InOptions.Format);
	}
	if (InOptions.Rate)
	{
		Request.SampleRate = *InOptions.Rate;
	}
	if (InOptions.Lang)
	{
		Request.Lang = FromUtf8(*InOptions.Lang);
	}
	if (InOptions.bNoPunc)
	{
		Request.bPunc = false;
	}

	FPaddleSpeechRecognitionResponse Answer;
	if (std::optional<FCommandOutcome> Failure = ExchangeOverHttp(
			InHost, InConsole, &UVocalithCliListener::OnRecognition, [&Request](UVocalithSubSystem& SubSystem)
			{
				return SubSystem.SpeechRecognition(Request);
			},
			Answer))
	{
		return *Failure;
	}
	const std::string Transcription = ToUtf8(Answer.Result.Transcription);
	InConsole.PrintLine(Transcription);
	return FCommandOutcome::Success(Transcription);
}
