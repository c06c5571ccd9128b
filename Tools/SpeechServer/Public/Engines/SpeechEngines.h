#pragma once

#include "SoundClassifier.h"
#include "SpeechRecognizer.h"
#include "SpeechSynthesizer.h"
#include "TextPunctuator.h"

#include <memory>

namespace VocalithServer
{
/** The four engines behind the endpoints; any of them can be replaced by another implementation. */
struct FSpeechEngines
{
	std::unique_ptr<ISpeechSynthesizer> Synthesizer;
	std::unique_ptr<ISpeechRecognizer> Recognizer;
	std::unique_ptr<ISoundClassifier> Classifier;
	std::unique_ptr<ITextPunctuator> Punctuator;
};
} // namespace VocalithServer
