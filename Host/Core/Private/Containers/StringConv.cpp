#include "Containers/StringConv.h"

#include <cstring>

namespace UE::Core::Private
{
namespace
{
constexpr TCHAR ReplacementChar = 0xFFFD;

FORCEINLINE bool IsHighSurrogate(uint32 Unit)
{
	return Unit - 0xD800u < 0x400u;
}

FORCEINLINE bool IsLowSurrogate(uint32 Unit)
{
	return Unit - 0xDC00u < 0x400u;
}

FORCEINLINE bool IsContinuation(uint8 Byte)
{
	return (Byte & 0xC0) == 0x80;
}

FORCEINLINE uint64 LoadUnaligned64(const void* Source)
{
	uint64 Value;
	std::memcpy(&Value, Source, sizeof(Value));
	return Value;
}

/** The length of the run of ASCII bytes at the start of Source, found eight bytes at a time. */
FORCEINLINE int32 AsciiRunLength(const uint8* Source, int32 Length)
{
	int32 Index = 0;
	while (Index + 8 <= Length && (LoadUnaligned64(Source + Index) & 0x8080808080808080ull) == 0)
	{
		Index += 8;
	}
	while (Index < Length && Source[Index] < 0x80)
	{
		++Index;
	}
	return Index;
}

/** Widening without possible aliasing lets the compiler vectorise this loop. */
void WidenAscii(const uint8* __restrict Source, int32 Length, TCHAR* __restrict Dest)
{
	for (int32 Index = 0; Index < Length; ++Index)
	{
		Dest[Index] = static_cast<TCHAR>(Source[Index]);
	}
}
} // namespace

int32 ConvertTCHARToUTF8(const TCHAR* Source, int32 SourceLen, ANSICHAR* Dest)
{
	ANSICHAR* Out = Dest;
	int32 Index = 0;
	while (Index < SourceLen)
	{
		// Runs of ASCII, the common case for JSON and Base64 bodies, go four units at a time.
		while (Index + 4 <= SourceLen && (LoadUnaligned64(Source + Index) & 0xFF80FF80FF80FF80ull) == 0)
		{
			Out[0] = static_cast<ANSICHAR>(Source[Index]);
			Out[1] = static_cast<ANSICHAR>(Source[Index + 1]);
			Out[2] = static_cast<ANSICHAR>(Source[Index + 2]);
			Out[3] = static_cast<ANSICHAR>(Source[Index + 3]);
			Out += 4;
			Index += 4;
		}
		if (Index >= SourceLen)
		{
			break;
		}

		uint32 CodePoint = static_cast<uint32>(Source[Index++]);
		if (CodePoint < 0x80)
		{
			*Out++ = static_cast<ANSICHAR>(CodePoint);
			continue;
		}
		if (IsHighSurrogate(CodePoint) && Index < SourceLen && IsLowSurrogate(static_cast<uint32>(Source[Index])))
		{
			CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + (static_cast<uint32>(Source[Index++]) - 0xDC00);
		}
		else if (IsHighSurrogate(CodePoint) || IsLowSurrogate(CodePoint))
		{
			CodePoint = ReplacementChar;
		}

		if (CodePoint < 0x800)
		{
			*Out++ = static_cast<ANSICHAR>(0xC0 | (CodePoint >> 6));
			*Out++ = static_cast<ANSICHAR>(0x80 | (CodePoint & 0x3F));
		}
		else if (CodePoint < 0x10000)
		{
			*Out++ = static_cast<ANSICHAR>(0xE0 | (CodePoint >> 12));
			*Out++ = static_cast<ANSICHAR>(0x80 | ((CodePoint >> 6) & 0x3F));
			*Out++ = static_cast<ANSICHAR>(0x80 | (CodePoint & 0x3F));
		}
		else
		{
			*Out++ = static_cast<ANSICHAR>(0xF0 | (CodePoint >> 18));
			*Out++ = static_cast<ANSICHAR>(0x80 | ((CodePoint >> 12) & 0x3F));
			*Out++ = static_cast<ANSICHAR>(0x80 | ((CodePoint >> 6) & 0x3F));
			*Out++ = static_cast<ANSICHAR>(0x80 | (CodePoint & 0x3F));
		}
	}
	return static_cast<int32>(Out - Dest);
}

int32 ConvertUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen, TCHAR* Dest)
{
	const uint8* Bytes = reinterpret_cast<const uint8*>(Source);
	TCHAR* Out = Dest;
	int32 Index = 0;
	while (Index < SourceLen)
	{
		const int32 AsciiLength = AsciiRunLength(Bytes + Index, SourceLen - Index);
		WidenAscii(Bytes + Index, AsciiLength, Out);
		Out += AsciiLength;
		Index += AsciiLength;
		if (Index >= SourceLen)
		{
			break;
		}

		const uint8 Lead = Bytes[Index++];

		// The bounds of the second byte exclude overlong forms, surrogates and code points beyond U+10FFFF,
		// so that a bad sequence is cut at its first offending byte (the "maximal subpart" rule).
		int32 NumContinuations;
		uint8 SecondMin = 0x80;
		uint8 SecondMax = 0xBF;
		uint32 CodePoint;
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			NumContinuations = 1;
			CodePoint = Lead & 0x1F;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			NumContinuations = 2;
			CodePoint = Lead & 0x0F;
			SecondMin = Lead == 0xE0 ? 0xA0 : 0x80;
			SecondMax = Lead == 0xED ? 0x9F : 0xBF;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			NumContinuations = 3;
			CodePoint = Lead & 0x07;
			SecondMin = Lead == 0xF0 ? 0x90 : 0x80;
			SecondMax = Lead == 0xF4 ? 0x8F : 0xBF;
		}
		else
		{
			*Out++ = ReplacementChar;
			continue;
		}

		bool bValid = true;
		for (int32 Continuation = 0; Continuation < NumContinuations; ++Continuation)
		{
			const uint8 Byte = Index < SourceLen ? Bytes[Index] : 0;
			const bool bInRange = Continuation == 0 ? (Byte >= SecondMin && Byte <= SecondMax) : IsContinuation(Byte);
			if (Index >= SourceLen || !bInRange)
			{
				bValid = false;
				break;
			}
			CodePoint = (CodePoint << 6) | (Byte & 0x3F);
			++Index;
		}

		if (!bValid)
		{
			*Out++ = ReplacementChar;
		}
		else if (CodePoint >= 0x10000)
		{
			CodePoint -= 0x10000;
			*Out++ = static_cast<TCHAR>(0xD800 + (CodePoint >> 10));
			*Out++ = static_cast<TCHAR>(0xDC00 + (CodePoint & 0x3FF));
		}
		else
		{
			*Out++ = static_cast<TCHAR>(CodePoint);
		}
	}
	return static_cast<int32>(Out - Dest);
}
} // namespace UE::Core::Private
