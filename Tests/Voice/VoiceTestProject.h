#pragma once

#include "Misc/ConfigCacheIni.h"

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
	auto Put32 = [](std::ofstream& File, uint32_t Value)
	{
		const char Bytes[4] = {char(Value), char(Value >> 8), char(Value >> 16), char(Value >> 24)};
		File.write(Bytes, 4);
	};
	auto Put16 = [](std::ofstream& File, uint16_t Value)
	{
		const char Bytes[2] = {char(Value), char(Value >> 8)};
		File.write(Bytes, 2);
	};
	const uint32_t DataBytes = uint32_t(Samples.size() * 2);
	std::ofstream File(Path, std::ios::binary);
	File.write("RIFF", 4);
	Put32(File, 36 + DataBytes);
	File.write("WAVEfmt ", 8);
	Put32(File, 16);
	Put16(File, 1);
	Put16(File, uint16_t(NumChannels));
	Put32(File, uint32_t(SampleRate));
	Put32(File, uint32_t(SampleRate * NumChannels * 2));
	Put16(File, uint16_t(NumChannels * 2));
	Put16(File, 16);
	File.write("data", 4);
	Put32(File, DataBytes);
	for (const int16_t Sample : Samples)
	{
		Put16(File, uint16_t(Sample));
	}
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
