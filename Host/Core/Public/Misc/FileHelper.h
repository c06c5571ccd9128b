#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/UnrealString.h"
#include "HAL/FileManager.h"

/** Whole-file loads and saves. */
struct CORE_API FFileHelper
{
	enum class EHashOptions
	{
		None = 0,
		EnableVerify = 1 << 0,
		ErrorMissingHash = 1 << 1
	};

	/** How SaveStringToFile encodes text; AutoDetect writes ASCII text as bytes and anything else as UTF-16 with a byte-order mark. */
	enum class EEncodingOptions
	{
		AutoDetect,
		ForceAnsi,
		ForceUnicode,
		ForceUTF8,
		ForceUTF8WithoutBOM
	};

	/**
	 * Replaces Result with the file's bytes; false if the file cannot be read, which logs a Warning to
	 * LogStreaming unless Flags hold FILEREAD_Silent. Flags are EFileRead values.
	 */
	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);
	static bool LoadFileToArray(TArray64<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);

	/** Reads a text file: UTF-16 or UTF-8 by its byte-order mark, UTF-8 without one. */
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None, uint32 ReadFlags = 0);

	/**
	 * Writes the bytes to a file, making missing parent folders; an existing file is replaced unless
	 * WriteFlags hold FILEWRITE_Append or FILEWRITE_NoReplaceExisting. False if the file cannot be written.
	 */
	static bool SaveArrayToFile(TArrayView<const uint8> Array, const TCHAR* Filename, IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);

	static bool SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);
};
