#include "LocalSynthesizer.h"

#include "EspeakMandarinVoice.h"
#include "FliteSynthesizer.h"
#include "ScriptRuns.h"

namespace VocalithServer
{
namespace
{
class FLocalSynthesizer final : public ISpeechSynthesizer
{
public:
	const std::vector<FVoiceInfo>& GetVoices() const override { return English->GetVoices(); }

	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) override
	{
		const FVoiceInfo* Voice = FindVoice(Settings.SpeakerId);
		if (Voice == nullptr)
		{
			return ESynthesisResult::Failed;
		}
		for (const FScriptRun& Run : SplitScriptRuns(Text))
		{
			const ESynthesisResult Result = Run.Script == EScript::Han ? Mandarin.Speak(Run.Text, Settings.Speed, Voice->SampleRate, OnAudio) : English->Synthesize(Run.Text, Settings, OnAudio);
			if (Result != ESynthesisResult::Finished)
			{
				return Result;
			}
		}
		return ESynthesisResult::Finished;
	}

private:
	std::unique_ptr<ISpeechSynthesizer> English = MakeFliteSynthesizer();
	FEspeakMandarinVoice Mandarin;
};
} // namespace

std::unique_ptr<ISpeechSynthesizer> MakeLocalSynthesizer()
{
	return std::make_unique<FLocalSynthesizer>();
}
} // namespace VocalithServer
