#pragma once

#include "SoundClassifier.h"

#include <memory>

namespace VocalithServer
{
/**
 * Tells apart the AudioSet classes "Speech", "Silence", "Sine wave" and "White noise" from
 * signal features: loudness, how much the loudness moves (syllables), spectral flatness and
 * how much of the spectrum sits in one peak. Nothing is learned; these four differ plainly
 * in those features, and other sounds get a spread of probabilities.
 */
std::unique_ptr<ISoundClassifier> MakeFeatureSoundClassifier();
} // namespace VocalithServer
