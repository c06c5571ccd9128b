#include "AudioFileSaver.h"

#include "MonoAudio.h"
#include "RequestId.h"
#include "WavCodec.h"

#include <algorithm>
#include <fstream>

namespace VocalithServer
{
namespace
{
bool IsSafeFileName(std::string_view Name)
{
	if (Name.empty() || Name == "." || Name == ".." || Name.size() > 255)
	{
		return false;
	}
	return std::none_of(Name.begin(), Name.end(), [](char Character)
		{
			return static_cast<unsigned char>(Character) < 0x20 || Character == 0x7F;
		});
}
} // namespace

bool SaveAudioFile(const std::filesystem::path& Folder, std::string_view RequestedPath, std::span<const int16_t> Samples, int SampleRate, std::string& OutFileName, std::string& OutError)
{
	const size_t Slash = RequestedPath.find_last_of("/\\");
	const std::string_view Name = Slash == std::string_view::npos ? RequestedPath : RequestedPath.substr(Slash + 1);
	if (!IsSafeFileName(Name))
	{
		OutError = "unusable file name";
		return false;
	}
	const std::vector<uint8_t> Bytes = Name.ends_with("wav") ? WriteWav(Samples, SampleRate) : BytesFromPcm16(Samples);
	// Written beside the target and renamed over it: readers never see half a file, and a
	// symbolic link planted under the target name is replaced, not followed.
	const std::filesystem::path Target = Folder / std::string(Name);
	std::string TemporaryName(1, '.');
	TemporaryName.append(Name).append(1, '.').append(NewRequestId()).append(".part");
	const std::filesystem::path Temporary = Folder / TemporaryName;
	{
		std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
		File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
		if (!File)
		{
			std::error_code Ignored;
			std::filesystem::remove(Temporary, Ignored);
			OutError = "cannot write in the save folder";
			return false;
		}
	}
	std::error_code Error;
	std::filesystem::rename(Temporary, Target, Error);
	if (Error)
	{
		std::filesystem::remove(Temporary, Error);
		OutError = "cannot write in the save folder";
		return false;
	}
	OutFileName = std::string(Name);
	return true;
}
} // namespace VocalithServer
