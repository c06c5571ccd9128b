#include "HAL/FileManager.h"

#include "Containers/StringConv.h"

#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path ToPath(const TCHAR* Filename)
{
	const FTCHARToUTF8 Utf8(Filename);
	return std::filesystem::path(Utf8.Get(), Utf8.Get() + Utf8.Length());
}

/** The local file system through std::filesystem, reporting failures as false rather than exceptions. */
class FFileManagerGeneric final : public IFileManager
{
public:
	virtual bool FileExists(const TCHAR* Filename) override
	{
		std::error_code Error;
		return std::filesystem::is_regular_file(ToPath(Filename), Error);
	}

	virtual int64 FileSize(const TCHAR* Filename) override
	{
		std::error_code Error;
		const std::filesystem::path Path = ToPath(Filename);
		if (!std::filesystem::is_regular_file(Path, Error))
		{
			return -1;
		}
		const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
		return Error ? -1 : static_cast<int64>(Size);
	}

	virtual bool Delete(const TCHAR* Filename, bool RequireExists, bool /*EvenReadOnly*/, bool /*Quiet*/) override
	{
		std::error_code Error;
		const std::filesystem::path Path = ToPath(Filename);
		if (std::filesystem::is_directory(Path, Error))
		{
			return false;
		}
		const bool bRemoved = std::filesystem::remove(Path, Error);
		return !Error && (bRemoved || !RequireExists);
	}

	virtual bool MakeDirectory(const TCHAR* Path, bool Tree) override
	{
		std::error_code Error;
		const std::filesystem::path FolderPath = ToPath(Path);
		if (Tree)
		{
			std::filesystem::create_directories(FolderPath, Error);
		}
		else
		{
			std::filesystem::create_directory(FolderPath, Error);
		}
		return std::filesystem::is_directory(FolderPath, Error);
	}

	virtual bool DirectoryExists(const TCHAR* InDirectory) override
	{
		std::error_code Error;
		return std::filesystem::is_directory(ToPath(InDirectory), Error);
	}

	virtual bool DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree) override
	{
		std::error_code Error;
		const std::filesystem::path FolderPath = ToPath(Path);
		if (!std::filesystem::is_directory(FolderPath, Error))
		{
			return !RequireExists && !std::filesystem::exists(FolderPath, Error);
		}
		if (Tree)
		{
			std::filesystem::remove_all(FolderPath, Error);
		}
		else
		{
			std::filesystem::remove(FolderPath, Error);
		}
		return !std::filesystem::exists(FolderPath, Error);
	}
};
} // namespace

IFileManager& IFileManager::Get()
{
	static FFileManagerGeneric FileManager;
	return FileManager;
}
