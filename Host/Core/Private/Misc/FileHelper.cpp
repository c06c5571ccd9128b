#include "Misc/FileHelper.h"

#include "Containers/StringConv.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY_STATIC(LogStreaming, Log, All);

namespace
{
/** Closes a file descriptor when it goes out of scope. */
class FScopedDescriptor
{
public:
	explicit FScopedDescriptor(int InDescriptor)
		: Descriptor(InDescriptor)
	{
	}

	~FScopedDescriptor()
	{
		if (Descriptor >= 0)
		{
			close(Descriptor);
		}
	}

	FScopedDescriptor(const FScopedDescriptor&) = delete;
	FScopedDescriptor& operator=(const FScopedDescriptor&) = delete;

	int Get() const
	{
		return Descriptor;
	}

	/** Closes now; false if the close reported an error (for writes: the data may not have arrived). */
	bool Close()
	{
		const int Result = close(Descriptor);
		Descriptor = -1;
		return Result == 0;
	}

private:
	int Descriptor;
};

bool ReadFully(int Descriptor, uint8* Dest, int64 Size)
{
	int64 Done = 0;
	while (Done < Size)
	{
		const ssize_t Got = read(Descriptor, Dest + Done, static_cast<SIZE_T>(Size - Done));
		if (Got < 0 && errno == EINTR)
		{
			continue;
		}
		if (Got <= 0)
		{
			return false;
		}
		Done += Got;
	}
	return true;
}

bool WriteFully(int Descriptor, const uint8* Source, int64 Size)
{
	int64 Done = 0;
	while (Done < Size)
	{
		const ssize_t Written = write(Descriptor, Source + Done, static_cast<SIZE_T>(Size - Done));
		if (Written < 0 && errno == EINTR)
		{
			continue;
		}
		if (Written <= 0)
		{
			return false;
		}
		Done += Written;
	}
	return true;
}

template<typename ArrayType>
bool LoadFile(ArrayType& Result, const TCHAR* Filename)
{
	const FScopedDescriptor File(open(FTCHARToUTF8(Filename).Get(), O_RDONLY | O_CLOEXEC));
	struct stat Status;
	if (File.Get() < 0 || fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode))
	{
		return false;
	}
	const int64 Size = static_cast<int64>(Status.st_size);
	if (static_cast<uint64>(Size) > static_cast<uint64>(std::numeric_limits<typename ArrayType::SizeType>::max()))
	{
		return false;
	}
	Result.SetNumUninitialized(static_cast<typename ArrayType::SizeType>(Size));
	if (!ReadFully(File.Get(), Result.GetData(), Size))
	{
		Result.Reset();
		return false;
	}
	return true;
}

template<typename ArrayType>
bool LoadFileLoudly(ArrayType& Result, const TCHAR* Filename, uint32 Flags)
{
	if (LoadFile(Result, Filename))
	{
		return true;
	}
	if ((Flags & FILEREAD_Silent) == 0)
	{
		UE_LOG(LogStreaming, Warning, TEXT("Failed to read file '%s' error."), Filename);
	}
	return false;
}

bool SaveBytes(const uint8* Data, int64 Size, const TCHAR* Filename, IFileManager& FileManager, uint32 WriteFlags)
{
	const FString Folder = FPaths::GetPath(Filename);
	if (!Folder.IsEmpty() && !FileManager.MakeDirectory(*Folder, true))
	{
		return false;
	}
	int OpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
	OpenFlags |= (WriteFlags & FILEWRITE_Append) ? O_APPEND : O_TRUNC;
	OpenFlags |= (WriteFlags & FILEWRITE_NoReplaceExisting) ? O_EXCL : 0;
	FScopedDescriptor File(open(FTCHARToUTF8(Filename).Get(), OpenFlags, 0644));
	if (File.Get() < 0)
	{
		return false;
	}
	const bool bWritten = WriteFully(File.Get(), Data, Size);
	return File.Close() && bWritten;
}

void AppendUTF16(TArray<uint8>& Out, const FString& String)
{
	const int32 Start = Out.AddUninitialized(String.Len() * 2);
	for (int32 Index = 0; Index < String.Len(); ++Index)
	{
		const uint32 Unit = static_cast<uint32>(String[Index]);
		Out[Start + Index * 2] = static_cast<uint8>(Unit);
		Out[Start + Index * 2 + 1] = static_cast<uint8>(Unit >> 8);
	}
}

bool IsAscii(const FString& String)
{
	for (const TCHAR Char : String)
	{
		if (Char > 0x7F)
		{
			return false;
		}
	}
	return true;
}
} // namespace

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	return LoadFileLoudly(Result, Filename, Flags);
}

bool FFileHelper::LoadFileToArray(TArray64<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	return LoadFileLoudly(Result, Filename, Flags);
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions /*VerifyFlags*/, uint32 /*ReadFlags*/)
{
	TArray<uint8> Bytes;
	if (!LoadFile(Bytes, Filename))
	{
		return false;
	}
	const uint8* Data = Bytes.GetData();
	const int32 Size = Bytes.Num();
	const bool bUTF16LE = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE;
	const bool bUTF16BE = Size >= 2 && Data[0] == 0xFE && Data[1] == 0xFF;
	if (bUTF16LE || bUTF16BE)
	{
		const int32 NumUnits = (Size - 2) / 2;
		Result.Empty(NumUnits);
		for (int32 Unit = 0; Unit < NumUnits; ++Unit)
		{
			const uint8 First = Data[2 + Unit * 2];
			const uint8 Second = Data[3 + Unit * 2];
			Result.AppendChar(static_cast<TCHAR>(bUTF16LE ? (First | (Second << 8)) : ((First << 8) | Second)));
		}
		return true;
	}
	const int32 BomSize = (Size >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF) ? 3 : 0;
	Result = FString(Size - BomSize, reinterpret_cast<const ANSICHAR*>(Data + BomSize));
	return true;
}

bool FFileHelper::SaveArrayToFile(TArrayView<const uint8> Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	return SaveBytes(Array.GetData(), Array.Num(), Filename, FileManager ? *FileManager : IFileManager::Get(), WriteFlags);
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	if (EncodingOptions == EEncodingOptions::AutoDetect)
	{
		EncodingOptions = IsAscii(String) ? EEncodingOptions::ForceAnsi : EEncodingOptions::ForceUnicode;
	}
	TArray<uint8> Bytes;
	switch (EncodingOptions)
	{
		case EEncodingOptions::ForceUnicode:
			Bytes.Append({0xFF, 0xFE});
			AppendUTF16(Bytes, String);
			break;
		case EEncodingOptions::ForceUTF8:
		case EEncodingOptions::ForceUTF8WithoutBOM:
		{
			if (EncodingOptions == EEncodingOptions::ForceUTF8)
			{
				Bytes.Append({0xEF, 0xBB, 0xBF});
			}
			const FTCHARToUTF8 Utf8(*String, String.Len());
			Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			break;
		}
		default:
			// Characters beyond ASCII have no single-byte form here, as in the engine's ANSI output.
			for (const TCHAR Char : String)
			{
				Bytes.Add(Char <= 0x7F ? static_cast<uint8>(Char) : static_cast<uint8>('?'));
			}
			break;
	}
	return SaveArrayToFile(Bytes, Filename, FileManager, WriteFlags);
}
