#include "GameProject.h"

#include "CoreMinimal.h"
#include "Misc/ConfigCacheIni.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// The key of the "[Voice]" section that names the WAV file the virtual microphone plays.
constexpr const char* VirtualMicrophoneKey = "VirtualMicrophoneFile";
} // namespace

FGameProject::~FGameProject()
{
	if (!Folder.empty())
	{
		std::error_code Ignored;
		std::filesystem::remove_all(Folder, Ignored);
	}
}

bool FGameProject::Prepare(const std::optional<std::string>& InMicrophoneWav, std::string& OutError)
{
	std::string Template = (std::filesystem::temp_directory_path() / "vocalith-project-XXXXXX").string();
	if (!mkdtemp(Template.data()))
	{
		OutError = "Could not create a project folder under " + std::filesystem::temp_directory_path().string() + "; make sure it is writable (or set TMPDIR).";
		return false;
	}
	Folder = Template;
	if (InMicrophoneWav)
	{
		MicrophoneWav = std::filesystem::absolute(*InMicrophoneWav).string();
	}
	if (!WriteConfig())
	{
		OutError = "Could not write the voice configuration in " + Folder + "; make sure the temporary folder is writable (or set TMPDIR).";
		return false;
	}
	setenv("VOCALITH_PROJECT_DIR", Folder.c_str(), 1);
	// The host read the configuration when it loaded; this makes it read the new project's.
	FConfigCacheIni::InitializeConfigSystem();
	return true;
}

bool FGameProject::PlayInto(const std::string& InWavFile, int InSampleRate)
{
	if (Folder.empty())
	{
		return true;
	}
	OutputWav = std::filesystem::absolute(InWavFile).string();
	OutputSampleRate = InSampleRate;
	const bool bWritten = WriteConfig();
	FConfigCacheIni::InitializeConfigSystem();
	return bWritten;
}

bool FGameProject::WriteConfig()
{
	std::error_code Error;
	std::filesystem::create_directories(Folder + "/Config", Error);
	std::ofstream Config(Folder + "/Config/DefaultEngine.ini");
	Config << "[Voice]\nbEnabled=true\n";
	if (MicrophoneWav)
	{
		Config << VirtualMicrophoneKey << "=" << *MicrophoneWav << "\n";
	}
	if (OutputWav)
	{
		Config << "[Audio]\nOutputFile=" << *OutputWav << "\nSampleRate=" << OutputSampleRate << "\nNumChannels=1\n";
	}
	return !Error && Config.flush();
}
