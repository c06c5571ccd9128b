#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/CString.h"

/**
 * A view of text owned elsewhere: a pointer and a length, no terminator needed. It must not outlive
 * the text it views. Strings and null-terminated text convert to it implicitly.
 */
template<typename CharType>
class TStringView
{
public:
	constexpr TStringView() = default;

	constexpr TStringView(const CharType* InData, int32 InSize)
		: DataPtr(InData), Size(InSize)
	{
	}

	TStringView(const CharType* NullTerminated)
		: DataPtr(NullTerminated), Size(NullTerminated ? TCString<CharType>::Strlen(NullTerminated) : 0)
	{
	}

	/** TCHAR views only. */
	TStringView(const FString& String)
		: DataPtr(*String), Size(String.Len())
	{
	}

	const CharType* GetData() const
	{
		return DataPtr;
	}

	int32 Len() const
	{
		return Size;
	}

	bool IsEmpty() const
	{
		return Size == 0;
	}

	const CharType* begin() const
	{
		return DataPtr;
	}

	const CharType* end() const
	{
		return DataPtr + Size;
	}

private:
	const CharType* DataPtr = nullptr;
	int32 Size = 0;
};

typedef TStringView<TCHAR> FStringView;
