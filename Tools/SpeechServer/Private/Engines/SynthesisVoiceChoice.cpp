#include "SynthesisVoiceChoice.h"

#include "RecognitionModels.h"
#include "VoiceModels.h"

namespace VocalithServer
{
namespace
{
std::string JoinNames(const std::vector<std::string>& Names)
{
	std::string Joined;
	for (const std::string& Name : Names)
	{
		Joined += (Joined.empty() ? "" : ", ") + Name;
	}
	return Joined;
}

std::string DescribeBrokenVoice(const std::filesystem::path& ModelDir, const std::string& Voice, const FVoiceModelCheck& Check)
{
	return "the voice " + Voice + " in " + Check.Folder.string() + " is " + DescribeVoiceModelState(Check) + "; fetch it again with `" + DescribeFetchCommand(ModelDir, Voice) + "`";
}
} // namespace

std::filesystem::path ChooseModelDir(const FSpeechServerOptions& Options)
{
	return Options.ModelDir.empty() ? GetDefaultModelDir() : Options.ModelDir;
}

std::vector<std::string> ChooseTtsVoices(const FSpeechServerOptions& Options)
{
	return Options.TtsVoices.empty() ? std::vector<std::string>{std::string(DefaultTtsVoice)} : Options.TtsVoices;
}

bool ChooseSynthesis(const FSpeechServerOptions& Options, FSynthesisChoice& OutChoice, std::string& OutError)
{
	OutChoice = FSynthesisChoice();
	if (Options.Engines == EEngineFamily::Classic)
	{
		return true;
	}
	const std::filesystem::path ModelDir = ChooseModelDir(Options);
	const std::vector<std::string> Voices = ChooseTtsVoices(Options);
	std::vector<std::string> Missing;
	for (const std::string& Voice : Voices)
	{
		const FVoiceModelCheck Check = CheckVoiceModel(ModelDir, Voice);
		if (Check.State == EVoiceModelState::Partial || Check.State == EVoiceModelState::Corrupt)
		{
			OutError = DescribeBrokenVoice(ModelDir, Voice, Check);
			return false;
		}
		if (Check.State == EVoiceModelState::Missing)
		{
			Missing.push_back(Voice);
		}
	}
	std::vector<std::string> Unfetched;
	std::string FetchError;
	for (const std::string& Voice : Missing)
	{
		std::string Error = "fetching is off";
		if (!Options.bFetchModels || !FetchVoiceModel(ModelDir, Voice, Error))
		{
			Unfetched.push_back(Voice);
			FetchError = Error;
		}
	}
	if (!Unfetched.empty())
	{
		const bool bNoneInstalled = Unfetched.size() == Voices.size();
		if (Options.Engines == EEngineFamily::Automatic && bNoneInstalled)
		{
			OutChoice.Warning = "no neural voice is installed in " + ModelDir.string() + " and " + JoinNames(Unfetched) + " could not be fetched (" + FetchError
			                    + "): synthesis speaks with the classic voices (Flite, eSpeak NG); `" + DescribeFetchCommand(ModelDir, Unfetched.front()) + "` installs it";
			return true;
		}
		OutError = "the voice " + Unfetched.front() + " is not installed in " + ModelDir.string() + " and could not be fetched (" + FetchError + "); fetch it with `"
		           + DescribeFetchCommand(ModelDir, Unfetched.front()) + "`, or start with --engines classic";
		return false;
	}
	for (const std::string& Voice : Voices)
	{
		OutChoice.NeuralVoices.push_back(GetVoiceFolder(ModelDir, Voice));
	}
	return true;
}

std::string DescribeSynthesisChoice(const FSpeechServerOptions& Options)
{
	if (Options.Engines == EEngineFamily::Classic)
	{
		return "classic: Flite for English, eSpeak NG for Mandarin (--engines classic)";
	}
	const std::filesystem::path ModelDir = ChooseModelDir(Options);
	std::vector<std::string> Missing;
	std::string Speakers;
	int SpeakerId = 0;
	for (const std::string& Voice : ChooseTtsVoices(Options))
	{
		const FVoiceModelCheck Check = CheckVoiceModel(ModelDir, Voice);
		if (Check.State == EVoiceModelState::Partial || Check.State == EVoiceModelState::Corrupt)
		{
			return "none: the start fails, as " + DescribeBrokenVoice(ModelDir, Voice, Check);
		}
		if (Check.State == EVoiceModelState::Missing)
		{
			Missing.push_back(Voice);
		}
		Speakers += (Speakers.empty() ? "" : ", ") + Voice + " (spk_id " + std::to_string(SpeakerId++) + ")";
	}
	std::string Description = "neural: Piper voices " + Speakers + "; Chinese text by eSpeak NG (cmn-latn-pinyin)";
	if (!Missing.empty())
	{
		Description += "; first fetches " + JoinNames(Missing) + (Options.Engines == EEngineFamily::Automatic ? ", the classic voices if that fails" : ", and does not start if that fails");
	}
	return Description;
}
} // namespace VocalithServer
