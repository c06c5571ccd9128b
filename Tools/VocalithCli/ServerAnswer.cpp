#include "ServerAnswer.h"

#include "CliHost.h"
#include "CliText.h"
#include "ServerAddress.h"
#include "UObject/UObjectGlobals.h"
#include "VocalithSettings.h"
#include "VocalithSubSystem.h"
#include "VocalithType.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
// The transport gives up on a request after its service's time limit; waiting a little longer
// lets its own completion arrive first.
constexpr double AnswerGraceSeconds = 5.0;

double LongestTimeLimitSeconds()
{
	const UVocalithSettings* Settings = GetDefault<UVocalithSettings>();
	return std::max({Settings->RecognitionTimeout, Settings->SynthesisTimeout, Settings->ClassificationTimeout, Settings->TextProcessingTimeout, Settings->StreamingSynthesisTimeout});
}

std::string DescribeSeconds(double InSeconds)
{
	const long Whole = std::max(1L, std::lround(InSeconds));
	return std::to_string(Whole) + (Whole == 1 ? " second" : " seconds");
}

FCommandOutcome NoServerAt(const std::string& InURL)
{
	return FCommandOutcome::Failure(ECliExit::NoServer, "No speech server answered at " + InURL + "; start `vocalith-server`, or pass --url with the address of a running server.");
}
} // namespace

std::optional<FCommandOutcome> CheckServerAnswers(const std::string& InURL)
{
	if (!FServerAddress::Parse(InURL))
	{
		return FCommandOutcome::Failure(ECliExit::Usage, "\"" + InURL + "\" is not a server address; pass --url like http://127.0.0.1:8000.");
	}
	if (!IsServerAnswering(InURL))
	{
		return NoServerAt(InURL);
	}
	return std::nullopt;
}

std::optional<FCommandOutcome> AwaitAnswer(const FCliHost& InHost, const std::string& InURL, const FGuid& InRequestID, TFunctionRef<bool()> InHasAnswer)
{
	if (!InRequestID.IsValid())
	{
		return FCommandOutcome::Failure(ECliExit::ServerFailure, "The request could not be sent to " + InURL + "; check that --url is a full http:// address.");
	}
	UVocalithSubSystem& SubSystem = InHost.GetSubSystem();
	const auto Start = std::chrono::steady_clock::now();
	InHost.TickUntil([&]
		{
			return InHasAnswer() || !SubSystem.IsValidRequest(InRequestID);
		},
		LongestTimeLimitSeconds() + AnswerGraceSeconds);
	if (InHasAnswer())
	{
		return std::nullopt;
	}
	SubSystem.CancelRequest(InRequestID);
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	const FVocalithCliRequestFailure* Failure = InHost.GetLastFailure();
	return DescribeMissingAnswer(InURL, Seconds, Failure ? Failure->Outcome : EVocalithOutcome::ConnectionFailed);
}

FCommandOutcome DescribeMissingAnswer(const std::string& InURL, double InSeconds, EVocalithOutcome InOutcome)
{
	if (!IsServerAnswering(InURL))
	{
		return NoServerAt(InURL);
	}
	if (InOutcome == EVocalithOutcome::TooLarge)
	{
		return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server at " + InURL + " sent an answer larger than the plug-in accepts; check that --url points at a PaddleSpeech server, or raise MaxAnswerBytes in the project's Vocalith settings.");
	}
	if (InOutcome == EVocalithOutcome::TimedOut)
	{
		return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server at " + InURL + " gave no answer within " + DescribeSeconds(InSeconds) + "; check that it is working (its log may say why), then try again.");
	}
	// An https:// server that takes the connection but gives no answer has, most often, a
	// certificate the transport would not trust; it is never an HTTP error, as no answer came.
	if (InOutcome == EVocalithOutcome::ConnectionFailed && InURL.rfind("https://", 0) == 0)
	{
		return FCommandOutcome::Failure(ECliExit::ServerFailure, "No trusted TLS connection could be made with the server at " + InURL + "; check that its certificate names that host and comes from an authority this machine trusts (VOCALITH_HTTP_CA_FILE may name one more).");
	}
	return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server at " + InURL + " answered with an HTTP error instead of a speech result; check that --url points at a PaddleSpeech server.");
}

std::optional<FCommandOutcome> CheckEnvelope(const FPaddleSpeechResponse& InResponse, const FVocalithCliRequestFailure* InFailure)
{
	// An answer the plug-in found unusable (text it does not read, a success without its result) fails whatever its envelope says.
	const bool bUnparsed = InFailure != nullptr && InFailure->Outcome == EVocalithOutcome::Unparsed;
	if (InResponse.bSuccess && !bUnparsed)
	{
		return std::nullopt;
	}
	if (InResponse.Code == -1 || bUnparsed)
	{
		const std::string Detail = bUnparsed && !InFailure->Description.IsEmpty() ? " (" + ToUtf8(InFailure->Description) + ")" : std::string();
		return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server's answer could not be read as a speech result" + Detail + "; check that --url points at a PaddleSpeech server.");
	}
	const FString& Description = InResponse.Message.Description.IsEmpty() ? InResponse.Message.Global : InResponse.Message.Description;
	const std::string Detail = Description.IsEmpty() ? std::string() : " (" + ToUtf8(Description) + ")";
	return FCommandOutcome::Failure(ECliExit::ServerFailure, "The server reported failure " + std::to_string(InResponse.Code) + Detail + "; check the input and the options, or the server's log.");
}
