#pragma once

#include "Misc/ConfigCacheIni.h"
#include "WavAudio.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VocalithTest
{
/** Writes a 16-bit PCM WAV file with the samples (channels interleaved). */
inline void WriteWav(const std::filesystem::path& Path, int32_t SampleRate, int32_t NumChannels, const std::vector<int16_t>& Samples)
{
	VocalithWire::WriteWavFile(Path.string(), {SampleRate, NumChannels, Samples});
}

/** Samples that differ from each other, so that a lost, repeated or reordered sample shows. */
inline std::vector<int16_t> MakeDistinctSamples(size_t Count)
{
	std::vector<int16_t> Samples(Count);
	for (size_t Index = 0; Index < Count; ++Index)
	{
		Samples[Index] = int16_t(Index * 7 + 1);
	}
	return Samples;
}

/**
 * A game project folder of its own with a Config/DefaultEngine.ini, made the host's project
 * folder while it exists.
 */
class FTestProject
{
public:
	FTestProject()
		: Folder(std::filesystem::temp_directory_path() / ("vocalith-voice-" + std::to_string(::getpid()) + "-" + std::to_string(NextIndex()++)))
	{
		std::filesystem::create_directories(Folder / "Config");
		::setenv("VOCALITH_PROJECT_DIR", Folder.c_str(), 1);
	}

	~FTestProject()
	{
		::unsetenv("VOCALITH_PROJECT_DIR");
		FConfigCacheIni::InitializeConfigSystem();
		std::error_code Ignored;
		std::filesystem::remove_all(Folder, Ignored);
	}

	/** Writes DefaultEngine.ini with these lines and makes the host read it afresh. */
	void SetEngineConfig(const std::string& Text)
	{
		std::ofstream(Folder / "Config" / "DefaultEngine.ini") << Text;
		FConfigCacheIni::InitializeConfigSystem();
	}

	/** Writes DefaultGame.ini with these lines and makes the host read it afresh (config objects reload on their own call). */
	void SetGameConfig(const std::string& Text)
	{
		std::ofstream(Folder / "Config" / "DefaultGame.ini") << Text;
		FConfigCacheIni::InitializeConfigSystem();
	}

	/** Voice enabled, with the virtual microphone playing FileName (relative to the project folder). */
	void UseVirtualMicrophone(const std::string& FileName)
	{
		SetEngineConfig("[Voice]\nbEnabled=true\nVirtualMicrophoneFile=" + FileName + "\n");
	}

	const std::filesystem::path& GetFolder() const { return Folder; }

private:
	static int& NextIndex()
	{
		static int Index = 0;
		return Index;
	}

	std::filesystem::path Folder;
};
} // namespace VocalithTest
