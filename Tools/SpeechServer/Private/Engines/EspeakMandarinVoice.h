#pragma once

#include "SpeechSynthesizer.h"

#include <string_view>

namespace VocalithServer
{
/**
 * eSpeak NG's Mandarin voice ("cmn-latn-pinyin"), run as its command-line program in a process of
 * its own for each text (eSpeak NG is GPL-3.0: nothing of ours links to it). Calls may overlap.
 */
class FEspeakMandarinVoice
{
public:
	/** Speaks a word with the program; IsLoaded tells whether that worked. */
	FEspeakMandarinVoice();

	bool IsLoaded() const { return bLoaded; }

	/** Speaks Chinese Text at Speed, handing 16-bit audio at OutputRate to OnAudio. */
	ESynthesisResult Speak(std::string_view Text, double Speed, int OutputRate, const FAudioPieceSink& OnAudio) const;

private:
	bool bLoaded = false;
};
} // namespace VocalithServer
