#include "EspeakMandarinVoice.h"

#include "AudioResampler.h"
#include "EspeakProgram.h"
#include "MonoAudio.h"
#include "WavAudio.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace VocalithServer
{
namespace
{
// eSpeak NG's words a minute: its normal pace and the range it speaks.
constexpr int EspeakNormalPace = 175;
constexpr int EspeakSlowestPace = 80;
constexpr int EspeakFastestPace = 450;

/** The program's WAV file of Text, read as far as it goes (the program streams it, its sizes unknown). */
std::optional<VocalithWire::FMonoWav> SpeakWithProgram(std::string_view Text, double Speed)
{
	const int Pace = std::clamp(static_cast<int>(std::lround(EspeakNormalPace * Speed)), EspeakSlowestPace, EspeakFastestPace);
	FEspeakProgram Program;
	// "cmn" spells each character in toned pinyin and then reads the pinyin as English ("ni3" is
	// "ni three"); the pinyin variant speaks characters and pinyin alike as Mandarin syllables.
	// -b 1: the input is UTF-8; --stdin: all of it is one text.
	if (!Program.Start({"-v", "cmn-latn-pinyin", "-s", std::to_string(Pace), "-b", "1", "--stdout", "--stdin"}))
	{
		return std::nullopt;
	}
	// The program reads all its input before it speaks, so the text goes in whole first.
	const bool bWritten = Program.Write(Text);
	Program.CloseInput();
	std::string Wav;
	while (Program.ReadSome(Wav, -1))
	{
	}
	if (!Program.Wait() || !bWritten)
	{
		return std::nullopt;
	}
	std::string Problem;
	return VocalithWire::ReadWavAsMono(std::span(reinterpret_cast<const uint8_t*>(Wav.data()), Wav.size()), Problem);
}
} // namespace

FEspeakMandarinVoice::FEspeakMandarinVoice()
{
	bLoaded = SpeakWithProgram("\xE4\xBD\xA0\xE5\xA5\xBD", 1.0).has_value();
}

ESynthesisResult FEspeakMandarinVoice::Speak(std::string_view Text, double Speed, int OutputRate, const FAudioPieceSink& OnAudio) const
{
	if (!IsLoaded())
	{
		return ESynthesisResult::Failed;
	}
	const std::optional<VocalithWire::FMonoWav> Speech = SpeakWithProgram(Text, Speed);
	if (!Speech)
	{
		return ESynthesisResult::Failed;
	}
	if (Speech->Samples.empty())
	{
		return ESynthesisResult::Finished;
	}
	// Every run of a text is heard at the English voice's rate, so eSpeak's own rate is converted.
	const std::vector<int16_t> Converted = ToPcm16(ResampleAudio(Speech->Samples, Speech->Info.SampleRate, OutputRate));
	return OnAudio(Converted) ? ESynthesisResult::Finished : ESynthesisResult::Stopped;
}
} // namespace VocalithServer
