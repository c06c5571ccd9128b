#pragma once

#include "SpeechSynthesizer.h"

#include <memory>

namespace VocalithServer
{
/**
 * The server's own voices: Flite's English speakers, with Chinese runs of a text spoken by
 * eSpeak NG's Mandarin voice, in order and at the speaker's sample rate.
 */
std::unique_ptr<ISpeechSynthesizer> MakeLocalSynthesizer();
} // namespace VocalithServer
