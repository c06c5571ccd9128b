#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

/** Path text helpers and the well-known folders. Folders end with a '/'. */
class CORE_API FPaths
{
public:
	/**
	 * The game project's folder: the folder named by the environment variable VOCALITH_PROJECT_DIR
	 * when it is set, otherwise the working folder.
	 */
	static FString ProjectDir();

	/** ProjectDir() + "Config/". */
	static FString ProjectConfigDir();

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);

	/** "a/b/c.txt" gives "c.txt". */
	static FString GetCleanFilename(const FString& InPath);

	/** "a/b/c.txt" gives "c". */
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);

	/** "a/b/c.txt" gives "txt", or ".txt" with bIncludeDot; empty when the file name has no dot. */
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);

	/** "a/b/c.txt" gives "a/b". */
	static FString GetPath(const FString& InPath);

	/** Joins paths with single '/' separators. */
	template<typename... PathTypes>
	static FString Combine(PathTypes&&... InPaths)
	{
		const TCHAR* Paths[] = {ToPathText(InPaths)...};
		return CombineInternal(Paths, static_cast<int32>(sizeof...(PathTypes)));
	}

private:
	static const TCHAR* ToPathText(const FString& Path)
	{
		return *Path;
	}

	static const TCHAR* ToPathText(const TCHAR* Path)
	{
		return Path;
	}

	static FString CombineInternal(const TCHAR** Paths, int32 NumPaths);
};
