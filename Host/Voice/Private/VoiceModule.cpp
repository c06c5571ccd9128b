#include "VoiceModule.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PulseVoiceCapture.h"
#include "VirtualMicrophoneCapture.h"
#include "VoiceLog.h"

#include <filesystem>

DEFINE_LOG_CATEGORY(LogVoice);

IMPLEMENT_MODULE(FVoiceModule, Voice)

namespace
{
const TCHAR* const VoiceSection = TEXT("Voice");

/** The virtual microphone's file from the configuration, relative paths taken from the project folder; empty when none is set. */
std::string GetVirtualMicrophoneFile()
{
	FString File;
	if (!GConfig->GetString(VoiceSection, TEXT("VirtualMicrophoneFile"), File, GEngineIni) || File.IsEmpty())
	{
		return std::string();
	}
	const std::filesystem::path Path(TCHAR_TO_UTF8(*File));
	return Path.is_absolute() ? Path.string() : (std::filesystem::path(TCHAR_TO_UTF8(*FPaths::ProjectDir())) / Path).string();
}
} // namespace

FVoiceModule& FVoiceModule::Get()
{
	return FModuleManager::LoadModuleChecked<FVoiceModule>(TEXT("Voice"));
}

bool FVoiceModule::IsVoiceEnabled() const
{
	bool bEnabled = false;
	GConfig->GetBool(VoiceSection, TEXT("bEnabled"), bEnabled, GEngineIni);
	return bEnabled;
}

TSharedPtr<IVoiceCapture> FVoiceModule::CreateVoiceCapture(const FString& DeviceName, int32 SampleRate, int32 NumChannels)
{
	if (!IsVoiceEnabled())
	{
		return nullptr;
	}
	const std::string VirtualFile = GetVirtualMicrophoneFile();
	TSharedPtr<IVoiceCapture> Capture;
	if (VirtualFile.empty())
	{
		Capture = MakeShared<FPulseVoiceCapture>();
	}
	else
	{
		float SilenceThreshold = 0.0f;
		GConfig->GetFloat(VoiceSection, TEXT("VirtualMicrophoneSilenceThreshold"), SilenceThreshold, GEngineIni);
		Capture = MakeShared<FVirtualMicrophoneCapture>(VirtualFile, SilenceThreshold);
	}
	if (!Capture->Init(DeviceName, SampleRate, NumChannels))
	{
		return nullptr;
	}
	return Capture;
}
