#pragma once

#include "CoreTypes.h"
#include "Misc/CString.h"

namespace UE::Core::Private
{
/** The most UTF-8 bytes SourceLen UTF-16 units can need. */
constexpr int64 MaxUTF8BytesFor(int32 SourceLen)
{
	return static_cast<int64>(SourceLen) * 3;
}

/**
 * Converts UTF-16 to UTF-8; Dest holds MaxUTF8BytesFor(SourceLen) bytes. Unpaired surrogates
 * become U+FFFD. Returns the bytes written, without a terminator.
 */
CORE_API int32 ConvertTCHARToUTF8(const TCHAR* Source, int32 SourceLen, ANSICHAR* Dest);

/**
 * Converts UTF-8 to UTF-16; Dest holds SourceLen units. Each maximal invalid subsequence
 * (bad lead byte, truncated, overlong, surrogate or beyond U+10FFFF) becomes one U+FFFD.
 * Returns the units written, without a terminator.
 */
CORE_API int32 ConvertUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen, TCHAR* Dest);

/** Holds a converted, null-terminated text: inline when short, on the heap otherwise. */
template<typename CharType>
class TConvertedBuffer
{
public:
	TConvertedBuffer() = default;
	TConvertedBuffer(const TConvertedBuffer&) = delete;
	TConvertedBuffer& operator=(const TConvertedBuffer&) = delete;

	~TConvertedBuffer()
	{
		if (Buffer != InlineBuffer)
		{
			delete[] Buffer;
		}
	}

	/** Room for Capacity characters and a terminator. */
	CharType* Allocate(int64 Capacity)
	{
		if (Capacity >= InlineCapacity)
		{
			Buffer = new CharType[Capacity + 1];
		}
		return Buffer;
	}

	void Terminate(int32 InLength)
	{
		Buffer[InLength] = 0;
		Length = InLength;
	}

	const CharType* Get() const
	{
		return Buffer;
	}

	int32 GetLength() const
	{
		return Length;
	}

private:
	static constexpr int32 InlineCapacity = 128;
	CharType InlineBuffer[InlineCapacity];
	CharType* Buffer = InlineBuffer;
	int32 Length = 0;
};
} // namespace UE::Core::Private

/**
 * UTF-16 text converted to UTF-8 bytes. Get() lives as long as the converter; Length() is the
 * byte count without the terminator.
 */
class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Source)
		: FTCHARToUTF8(Source, Source ? FCString::Strlen(Source) : 0)
	{
	}

	FTCHARToUTF8(const TCHAR* Source, int32 SourceLen)
	{
		ANSICHAR* Dest = Converted.Allocate(UE::Core::Private::MaxUTF8BytesFor(SourceLen));
		Converted.Terminate(SourceLen > 0 ? UE::Core::Private::ConvertTCHARToUTF8(Source, SourceLen, Dest) : 0);
	}

	const ANSICHAR* Get() const
	{
		return Converted.Get();
	}

	int32 Length() const
	{
		return Converted.GetLength();
	}

private:
	UE::Core::Private::TConvertedBuffer<ANSICHAR> Converted;
};

/**
 * UTF-8 bytes converted to UTF-16 text. Get() lives as long as the converter; Length() counts
 * TCHARs without the terminator. Invalid UTF-8 becomes U+FFFD.
 */
class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Source)
		: FUTF8ToTCHAR(Source, Source ? FCStringAnsi::Strlen(Source) : 0)
	{
	}

	FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen)
	{
		TCHAR* Dest = Converted.Allocate(SourceLen);
		Converted.Terminate(SourceLen > 0 ? UE::Core::Private::ConvertUTF8ToTCHAR(Source, SourceLen, Dest) : 0);
	}

	const TCHAR* Get() const
	{
		return Converted.Get();
	}

	int32 Length() const
	{
		return Converted.GetLength();
	}

private:
	UE::Core::Private::TConvertedBuffer<TCHAR> Converted;
};

/** Temporary conversions, valid until the end of the full expression. */
#define TCHAR_TO_UTF8(Str) (ANSICHAR*)FTCHARToUTF8((const TCHAR*)(Str)).Get()
#define UTF8_TO_TCHAR(Str) (TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(Str)).Get()
