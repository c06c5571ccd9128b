#include "CliText.h"
#include "Commands.h"
#include "HttpExchange.h"
#include "SynthesisAudio.h"
#include "VocalithLibrary.h"

#include <cstdio>

FCommandOutcome RunClassify(const FCliHost& InHost, const FCliConsole& InConsole, const FClassifyOptions& InOptions)
{
	FPaddleSpeechClassificationRequest Request;
	if (!UVocalithLibrary::LoadAudioToBase64ByLocal(FromUtf8(InOptions.File), Request.Audio))
	{
		return FCommandOutcome::Failure(ECliExit::Usage, "Could not read " + InOptions.File + "; pass the path of a non-empty WAV file.");
	}
	if (InOptions.TopK)
	{
		Request.Topk = *InOptions.TopK;
	}

	FPaddleSpeechClassificationResponse Answer;
	if (std::optional<FCommandOutcome> Failure = ExchangeOverHttp(
			InHost, InConsole, &UVocalithCliListener::OnClassification, [&Request](UVocalithSubSystem& SubSystem)
			{
				return SubSystem.SpeechClassification(Request);
			},
			Answer))
	{
		return *Failure;
	}
	if (Answer.Result.Results.IsEmpty())
	{
		return UnusableAnswer("the classification holds no results");
	}
	// The plug-in reads a probability that is missing, not a number or not finite (1e999) as 0, so
	// classes that all have 0 carry no probability the server meant.
	const bool bAnyProbability = Answer.Result.Results.ContainsByPredicate([](const FPaddleSpeechClassificationObjectResult& Class)
		{
			return Class.Prob > 0.0;
		});
	if (!bAnyProbability)
	{
		return UnusableAnswer("no class of the classification has a readable probability");
	}
	std::string Summary;
	for (const FPaddleSpeechClassificationObjectResult& Class : Answer.Result.Results)
	{
		char Probability[32];
		std::snprintf(Probability, sizeof(Probability), "%.3f", Class.Prob);
		InConsole.PrintLine(std::string(Probability) + "  " + ToUtf8(Class.ClassName));
		Summary += (Summary.empty() ? "" : ", ") + ToUtf8(Class.ClassName) + " " + Probability;
	}
	return FCommandOutcome::Success(Summary);
}
