#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/** One entry of the speaker table. */
struct FVoiceInfo
{
	int SpeakerId = 0;
	std::string Name;
	int SampleRate = 0;
};

struct FSynthesisSettings
{
	int SpeakerId = 0;
	/** Speaking rate: 2 is twice as fast as the voice's own pace. */
	double Speed = 1.0;
	/** The request or session the synthesis serves, for log lines about it. */
	std::string RequestId;
};

/** How a synthesis ended. */
enum class ESynthesisResult
{
	Finished,
	/** OnAudio asked to stop. */
	Stopped,
	/** An unknown speaker, a bad setting or an engine that could not speak the text. */
	Failed,
	/** The engine's process died while speaking; it has been replaced. */
	EngineLost,
	/** The synthesis ran past its deadline and was ended. */
	TimedOut
};

/** Receives 16-bit mono audio at the voice's rate, in order; returning false stops the synthesis. */
using FAudioPieceSink = std::function<bool(std::span<const int16_t> Samples)>;

/** A text-to-speech engine with a table of speakers. */
class ISpeechSynthesizer
{
public:
	virtual ~ISpeechSynthesizer() = default;

	/** The speaker table, ordered by speaker id. */
	virtual const std::vector<FVoiceInfo>& GetVoices() const = 0;

	/**
	 * Synthesizes Text with the given speaker, calling OnAudio as soon as each piece of audio
	 * exists, on the calling thread. May block while other syntheses run.
	 */
	virtual ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) = 0;

	/** The voice of SpeakerId, or null. */
	const FVoiceInfo* FindVoice(int SpeakerId) const;
};
} // namespace VocalithServer
