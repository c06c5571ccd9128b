#include "VoiceWarnings.h"

#include "CliText.h"
#include "CoreGlobals.h"
#include "Misc/OutputDeviceRedirector.h"

FVoiceWarnings::FVoiceWarnings()
{
	GLog->AddOutputDevice(this);
}

FVoiceWarnings::~FVoiceWarnings()
{
	GLog->RemoveOutputDevice(this);
}

std::string FVoiceWarnings::GetFirstWarning() const
{
	std::lock_guard Lock(Mutex);
	return FirstWarning;
}

void FVoiceWarnings::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	// The engine's voice module and the plug-in's capture both report trouble this way.
	const bool bVoiceCategory = Category == FName(TEXT("LogVoice")) || Category == FName(TEXT("VocalithLog"));
	if (!bVoiceCategory || Verbosity > ELogVerbosity::Warning)
	{
		return;
	}
	std::lock_guard Lock(Mutex);
	if (FirstWarning.empty())
	{
		FirstWarning = ToUtf8(FString(V));
	}
}
