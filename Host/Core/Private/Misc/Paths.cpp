#include "Misc/Paths.h"

#include "HAL/FileManager.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
FString WithTrailingSlash(FString Folder)
{
	if (!Folder.IsEmpty() && !Folder.EndsWith(TEXT("/")))
	{
		Folder.AppendChar('/');
	}
	return Folder;
}

/** The index just after the last '/', which is where the file name starts. */
int32 FileNameStart(const FString& InPath)
{
	int32 SlashIndex = INDEX_NONE;
	InPath.FindLastChar('/', SlashIndex);
	return SlashIndex + 1;
}
} // namespace

FString FPaths::ProjectDir()
{
	if (const char* Configured = std::getenv("VOCALITH_PROJECT_DIR"); Configured && *Configured)
	{
		return WithTrailingSlash(FString(Configured));
	}
	std::error_code Error;
	const std::filesystem::path WorkingFolder = std::filesystem::current_path(Error);
	return Error ? FString(TEXT("./")) : WithTrailingSlash(FString(WorkingFolder.c_str()));
}

FString FPaths::ProjectConfigDir()
{
	return ProjectDir() + TEXT("Config/");
}

bool FPaths::FileExists(const FString& InPath)
{
	return IFileManager::Get().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return IFileManager::Get().DirectoryExists(*InPath);
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	return InPath.Mid(FileNameStart(InPath));
}

FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	const FString WithoutPath = bRemovePath ? GetCleanFilename(InPath) : InPath;
	const int32 NameStart = bRemovePath ? 0 : FileNameStart(InPath);
	int32 DotIndex = INDEX_NONE;
	return WithoutPath.FindLastChar('.', DotIndex) && DotIndex >= NameStart ? WithoutPath.Left(DotIndex) : WithoutPath;
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const FString Filename = GetCleanFilename(InPath);
	int32 DotIndex = INDEX_NONE;
	if (!Filename.FindLastChar('.', DotIndex))
	{
		return FString();
	}
	return Filename.Mid(bIncludeDot ? DotIndex : DotIndex + 1);
}

FString FPaths::GetPath(const FString& InPath)
{
	const int32 NameStart = FileNameStart(InPath);
	return NameStart > 0 ? InPath.Left(NameStart - 1) : FString();
}

FString FPaths::CombineInternal(const TCHAR** Paths, int32 NumPaths)
{
	FString Result;
	for (int32 Index = 0; Index < NumPaths; ++Index)
	{
		const TCHAR* Path = Paths[Index];
		if (*Path == 0)
		{
			continue;
		}
		if (!Result.IsEmpty())
		{
			const bool bResultEndsWithSlash = Result[Result.Len() - 1] == '/';
			if (bResultEndsWithSlash && *Path == '/')
			{
				++Path;
			}
			else if (!bResultEndsWithSlash && *Path != '/')
			{
				Result.AppendChar('/');
			}
		}
		Result += Path;
	}
	return Result;
}
