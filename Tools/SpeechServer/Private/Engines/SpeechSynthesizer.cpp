#include "SpeechSynthesizer.h"

namespace VocalithServer
{
const FVoiceInfo* ISpeechSynthesizer::FindVoice(int SpeakerId) const
{
	for (const FVoiceInfo& Voice : GetVoices())
	{
		if (Voice.SpeakerId == SpeakerId)
		{
			return &Voice;
		}
	}
	return nullptr;
}
} // namespace VocalithServer
