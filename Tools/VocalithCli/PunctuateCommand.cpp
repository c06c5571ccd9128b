#include "CliText.h"
#include "Commands.h"
#include "HttpExchange.h"

FCommandOutcome RunPunctuate(const FCliHost& InHost, const FCliConsole& InConsole, const FPunctuateOptions& InOptions)
{
	if (InOptions.Text.empty())
	{
		return FCommandOutcome::Failure(ECliExit::Usage, "punctuate needs a non-empty TEXT, for example: vocalith punctuate \"hello how are you\".");
	}
	const FString Text = FromUtf8(InOptions.Text);

	FPaddleSpeechTextProcessingResponse Answer;
	if (std::optional<FCommandOutcome> Failure = ExchangeOverHttp(
			InHost, InConsole, &UVocalithCliListener::OnTextProcessing, [&Text](UVocalithSubSystem& SubSystem)
			{
				return SubSystem.TextProcessing(Text);
			},
			Answer))
	{
		return *Failure;
	}
	const std::string Punctuated = ToUtf8(Answer.PuncText);
	InConsole.PrintLine(Punctuated);
	return FCommandOutcome::Success(Punctuated);
}
