#pragma once

#include "SpeechSynthesizer.h"

#include <string_view>

namespace VocalithServer
{
/** eSpeak NG's Mandarin voice ("cmn-latn-pinyin"). eSpeak keeps one engine per process, so calls take turns. */
class FEspeakMandarinVoice
{
public:
	/** Loads eSpeak NG and its Mandarin voice; IsLoaded tells whether that worked. */
	FEspeakMandarinVoice();

	bool IsLoaded() const { return EngineRate > 0; }

	/** Speaks Chinese Text at Speed, handing 16-bit audio at OutputRate to OnAudio. */
	ESynthesisResult Speak(std::string_view Text, double Speed, int OutputRate, const FAudioPieceSink& OnAudio) const;

private:
	int EngineRate = 0;
};
} // namespace VocalithServer
