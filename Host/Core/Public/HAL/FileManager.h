#pragma once

#include "CoreTypes.h"

/** Flags of FFileHelper's loads. */
enum EFileRead
{
	FILEREAD_None = 0x00,
	FILEREAD_NoFail = 0x01,
	FILEREAD_Silent = 0x02,
	FILEREAD_AllowWrite = 0x04
};

/** Flags of FFileHelper's saves; with none, an existing file is replaced. */
enum EFileWrite
{
	FILEWRITE_None = 0x00,
	FILEWRITE_NoFail = 0x01,
	FILEWRITE_NoReplaceExisting = 0x02,
	FILEWRITE_EvenIfReadOnly = 0x04,
	FILEWRITE_Append = 0x08,
	FILEWRITE_AllowRead = 0x10,
	FILEWRITE_Silent = 0x20
};

/** The platform's file system. Paths are absolute or relative to the working folder, with '/' separators. */
class CORE_API IFileManager
{
public:
	virtual ~IFileManager() = default;

	/** The process-wide file manager. */
	static IFileManager& Get();

	/** Whether a regular file exists at the path. */
	virtual bool FileExists(const TCHAR* Filename) = 0;

	/** The size in bytes of a regular file, or -1 if there is none. */
	virtual int64 FileSize(const TCHAR* Filename) = 0;

	/** Deletes a file; true if it is gone afterwards (or, with RequireExists, if it existed and went). */
	virtual bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false) = 0;

	/** Makes a folder, and with Tree its missing parents; true if the folder exists afterwards. */
	virtual bool MakeDirectory(const TCHAR* Path, bool Tree = false) = 0;

	virtual bool DirectoryExists(const TCHAR* InDirectory) = 0;

	/** Deletes a folder, which must be empty unless Tree is set; true if it is gone afterwards. */
	virtual bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false) = 0;
};
