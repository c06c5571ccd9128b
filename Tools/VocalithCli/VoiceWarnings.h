#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"

#include <mutex>
#include <string>

/**
 * Keeps the first warning that voice capture logs while it lives (a missing sound server, a WAV
 * file the virtual microphone cannot play, voice disabled), so that a recognition that heard
 * nothing can say why.
 */
class FVoiceWarnings final : public FOutputDevice
{
public:
	FVoiceWarnings();
	~FVoiceWarnings() override;

	FVoiceWarnings(const FVoiceWarnings&) = delete;
	FVoiceWarnings& operator=(const FVoiceWarnings&) = delete;

	/** The first warning line, or empty when there was none. */
	std::string GetFirstWarning() const;

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;

private:
	mutable std::mutex Mutex;
	std::string FirstWarning;
};
