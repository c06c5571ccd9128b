#include "ProjectDefaults.h"

#include "CliText.h"
#include "UObject/UObjectGlobals.h"
#include "VocalithManage.h"
#include "VocalithSettings.h"

FProjectDefaults LoadProjectDefaults(const std::optional<std::string>& InProjectDir)
{
	if (InProjectDir)
	{
		GetMutableDefault<UVocalithSettings>()->ReloadConfig(nullptr, *FromUtf8(*InProjectDir + "/Config/DefaultGame.ini"));
		// The manager was made when the plug-in loaded; the next one starts from the project's settings.
		FVocalithManage::Destroy();
	}
	const UVocalithSettings* Settings = GetDefault<UVocalithSettings>();
	FProjectDefaults Defaults;
	Defaults.URL = ToUtf8(Settings->ServerURL);
	while (Defaults.URL.size() > 1 && Defaults.URL.back() == '/')
	{
		Defaults.URL.pop_back();
	}
	Defaults.bWebSocketsConfigured = !Settings->RecognitionWebSocketURL.IsEmpty() || !Settings->SynthesisWebSocketURL.IsEmpty();
	if (!Settings->StreamingSynthesisURL.IsEmpty())
	{
		Defaults.StreamURL = ToUtf8(Settings->StreamingSynthesisURL);
	}
	if (Settings->DefaultSpeaker >= 0)
	{
		Defaults.Speaker = Settings->DefaultSpeaker;
	}
	if (Settings->DefaultSampleRate > 0)
	{
		Defaults.SampleRate = Settings->DefaultSampleRate;
	}
	if (!Settings->DefaultLanguage.IsEmpty())
	{
		Defaults.Language = ToUtf8(Settings->DefaultLanguage);
	}
	return Defaults;
}
