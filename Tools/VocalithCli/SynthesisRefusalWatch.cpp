#include "SynthesisRefusalWatch.h"

#include "CliConsole.h"
#include "CliText.h"

namespace
{
// How much of a refused text its sentence quotes.
constexpr int32 QuotedTextLength = 40;
} // namespace

FSynthesisRefusalWatch::FSynthesisRefusalWatch(UVocalithCliListener& InListener, const FCliConsole& InConsole)
{
	InListener.OnSynthesisTextRefused = [this, &InConsole](const FVocalithCliRefusalEvent& InEvent)
	{
		InConsole.PrintRecord(InEvent);
		Refusals.push_back(InEvent);
	};
}

std::string FSynthesisRefusalWatch::Describe(const std::string& InServerURL, size_t InTextCount) const
{
	const FVocalithCliRefusalEvent& First = Refusals.front();
	const bool bShortened = First.Text.Len() > QuotedTextLength;
	const std::string Quoted = "\"" + ToOneClause(ToUtf8(First.Text.Left(QuotedTextLength))) + (bShortened ? "...\"" : "\"");
	const std::string Reason = ToOneClause(ToUtf8(First.Message));
	const std::string Told = Reason.empty() ? " without saying why" : " (" + Reason + ")";
	const std::string Which = Refusals.size() == 1 ? "the text " + Quoted : std::to_string(Refusals.size()) + " of the " + std::to_string(InTextCount) + " texts, the first " + Quoted;
	const std::string WhatToDo = Refusals.size() == 1 ? "; change the text or leave it out" : "; change those texts or leave them out";
	return "The server at " + InServerURL + " refused " + Which + Told + WhatToDo + ", or read the server's log.";
}
