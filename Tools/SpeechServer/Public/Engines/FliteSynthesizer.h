#pragma once

#include "SpeechSynthesizer.h"

#include <memory>

namespace VocalithServer
{
/**
 * Flite with the 16 kHz US English voices Debian ships: speaker 0 cmu_us_slt (female),
 * 1 cmu_us_rms (male), 2 cmu_us_awb (Scottish male), 3 cmu_us_kal16 (male, diphone).
 * Flite shares voices and lexicons between calls without locking, so syntheses run one
 * at a time; each sentence streams its audio while it is generated.
 */
std::unique_ptr<ISpeechSynthesizer> MakeFliteSynthesizer();
} // namespace VocalithServer
