#include "EspeakMandarinVoice.h"

#include <espeak-ng/speak_lib.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace VocalithServer
{
namespace
{
std::mutex& GetEspeakMutex()
{
	static std::mutex Mutex;
	return Mutex;
}

int OnEspeakAudio(short* Samples, int Count, espeak_EVENT* Events)
{
	auto& Collected = *static_cast<std::vector<int16_t>*>(Events->user_data);
	if (Samples != nullptr && Count > 0)
	{
		Collected.insert(Collected.end(), Samples, Samples + Count);
	}
	return 0;
}
} // namespace

FEspeakMandarinVoice::FEspeakMandarinVoice()
{
	std::lock_guard Lock(GetEspeakMutex());
	const int Rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
	// "cmn" spells each character in toned pinyin and then reads the pinyin as English ("ni3" is
	// "ni three"); the pinyin variant speaks characters and pinyin alike as Mandarin syllables.
	if (Rate <= 0 || espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK)
	{
		return;
	}
	espeak_SetSynthCallback(&OnEspeakAudio);
	EngineRate = Rate;
}

ESynthesisResult FEspeakMandarinVoice::Speak(std::string_view Text, double Speed, int OutputRate, const FAudioPieceSink& OnAudio) const
{
	if (!IsLoaded())
	{
		return ESynthesisResult::Failed;
	}
	std::vector<int16_t> Engine;
	{
		std::lock_guard Lock(GetEspeakMutex());
		espeak_SetParameter(espeakRATE, std::clamp(static_cast<int>(std::lround(espeakRATE_NORMAL * Speed)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
		const std::string Terminated(Text);
		if (espeak_Synth(Terminated.c_str(), Terminated.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &Engine) != EE_OK)
		{
			return ESynthesisResult::Failed;
		}
	}
	if (Engine.empty())
	{
		return ESynthesisResult::Finished;
	}
	// Every run of a text is heard at the English voice's rate, so eSpeak's own rate is converted.
	std::vector<int16_t> Converted(static_cast<size_t>(std::ceil(Engine.size() * static_cast<double>(OutputRate) / EngineRate)) + 16);
	size_t Written = 0;
	const soxr_io_spec_t Formats = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
	const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_HQ, 0);
	if (soxr_oneshot(EngineRate, OutputRate, 1, Engine.data(), Engine.size(), nullptr, Converted.data(), Converted.size(), &Written, &Formats, &Quality, nullptr) != nullptr)
	{
		return ESynthesisResult::Failed;
	}
	Converted.resize(Written);
	return OnAudio(Converted) ? ESynthesisResult::Finished : ESynthesisResult::Stopped;
}
} // namespace VocalithServer
