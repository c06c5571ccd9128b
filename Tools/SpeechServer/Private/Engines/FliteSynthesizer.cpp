#include "FliteSynthesizer.h"

#include "TextSentences.h"

#include <cstdlib>
#include <mutex>

extern "C"
{
#include <flite/flite.h>

	// The voice libraries export their registration functions without a header.
	cst_voice* register_cmu_us_slt(const char* VoxDir);
	cst_voice* register_cmu_us_rms(const char* VoxDir);
	cst_voice* register_cmu_us_awb(const char* VoxDir);
	cst_voice* register_cmu_us_kal16(const char* VoxDir);
}

namespace VocalithServer
{
namespace
{
// Samples gathered before Flite calls back; small enough for a quick first piece.
constexpr int StreamingBufferSamples = 800;

struct FStreamingContext
{
	const FAudioPieceSink* OnAudio = nullptr;
	int Emitted = 0;
	bool bStopped = false;
};

int OnFliteAudio(const cst_wave* Wave, int Start, int Size, int /*bLast*/, cst_audio_streaming_info* Info)
{
	FStreamingContext& Context = *static_cast<FStreamingContext*>(Info->userdata);
	if (Context.bStopped)
	{
		return CST_AUDIO_STREAM_STOP;
	}
	if (Size > 0 && !(*Context.OnAudio)(std::span<const int16_t>(Wave->samples + Start, Size)))
	{
		Context.bStopped = true;
		return CST_AUDIO_STREAM_STOP;
	}
	Context.Emitted = Start + Size;
	return CST_AUDIO_STREAM_CONT;
}

class FFliteSynthesizer final : public ISpeechSynthesizer
{
public:
	FFliteSynthesizer()
	{
		std::lock_guard Lock(GetFliteMutex());
		flite_init();
		AddVoice(0, "cmu_us_slt", register_cmu_us_slt(nullptr));
		AddVoice(1, "cmu_us_rms", register_cmu_us_rms(nullptr));
		AddVoice(2, "cmu_us_awb", register_cmu_us_awb(nullptr));
		AddVoice(3, "cmu_us_kal16", register_cmu_us_kal16(nullptr));
	}

	const std::vector<FVoiceInfo>& GetVoices() const override { return Voices; }

	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) override
	{
		cst_voice* Voice = FindFliteVoice(Settings.SpeakerId);
		if (Voice == nullptr || Settings.Speed <= 0.0)
		{
			return ESynthesisResult::Failed;
		}
		std::lock_guard Lock(GetFliteMutex());
		// Flite draws on rand(); one seed for every text makes a text sound the same whatever was
		// spoken before it, and in whichever worker process.
		std::srand(1);
		for (const std::string& Sentence : SplitSentences(Text))
		{
			const ESynthesisResult Result = SynthesizeSentence(Sentence, Voice, Settings.Speed, OnAudio);
			if (Result != ESynthesisResult::Finished)
			{
				return Result;
			}
		}
		return ESynthesisResult::Finished;
	}

private:
	// Voices and the lexicon are process-wide in Flite, so every instance shares one lock.
	static std::mutex& GetFliteMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	void AddVoice(int SpeakerId, const char* Name, cst_voice* Voice)
	{
		if (Voice == nullptr)
		{
			return;
		}
		Voices.push_back({SpeakerId, Name, flite_get_param_int(Voice->features, "sample_rate", 16000)});
		FliteVoices.push_back(Voice);
	}

	cst_voice* FindFliteVoice(int SpeakerId) const
	{
		for (size_t Index = 0; Index < Voices.size(); ++Index)
		{
			if (Voices[Index].SpeakerId == SpeakerId)
			{
				return FliteVoices[Index];
			}
		}
		return nullptr;
	}

	static ESynthesisResult SynthesizeSentence(const std::string& Sentence, cst_voice* Voice, double Speed, const FAudioPieceSink& OnAudio)
	{
		FStreamingContext Context;
		Context.OnAudio = &OnAudio;
		cst_utterance* Utterance = new_utterance();
		utt_set_input_text(Utterance, Sentence.c_str());
		utt_init(Utterance, Voice);
		feat_set_float(Utterance->features, "duration_stretch", static_cast<float>(1.0 / Speed));
		cst_audio_streaming_info* Streaming = new_audio_streaming_info();
		Streaming->asc = &OnFliteAudio;
		Streaming->min_buffsize = StreamingBufferSamples;
		Streaming->userdata = &Context;
		// The utterance owns the streaming info from here on and frees it with itself.
		feat_set(Utterance->features, "streaming_info", audio_streaming_info_val(Streaming));
		const bool bSynthesized = flite_do_synth(Utterance, Voice, utt_synth) != nullptr;
		ESynthesisResult Result = Context.bStopped ? ESynthesisResult::Stopped : bSynthesized ? ESynthesisResult::Finished
		                                                                                      : ESynthesisResult::Failed;
		// Whatever the engine did not stream (some voices stream nothing) goes out now.
		const cst_wave* Wave = Result == ESynthesisResult::Finished ? utt_wave(Utterance) : nullptr;
		if (Wave != nullptr && Wave->num_samples > Context.Emitted
			&& !OnAudio(std::span<const int16_t>(Wave->samples + Context.Emitted, Wave->num_samples - Context.Emitted)))
		{
			Result = ESynthesisResult::Stopped;
		}
		delete_utterance(Utterance);
		return Result;
	}

	std::vector<FVoiceInfo> Voices;
	std::vector<cst_voice*> FliteVoices;
};
} // namespace

std::unique_ptr<ISpeechSynthesizer> MakeFliteSynthesizer()
{
	return std::make_unique<FFliteSynthesizer>();
}
} // namespace VocalithServer
