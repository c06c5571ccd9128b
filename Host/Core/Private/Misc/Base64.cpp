#include "Misc/Base64.h"

#include "Containers/StringConv.h"

#include <array>

namespace
{
constexpr char StandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char UrlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Any value with the top bit set marks a character outside the alphabet.
constexpr uint8 Invalid = 0x80;

constexpr std::array<uint8, 256> MakeDecodeTable(const char* Alphabet)
{
	std::array<uint8, 256> Table{};
	for (uint8& Value : Table)
	{
		Value = Invalid;
	}
	for (uint8 Index = 0; Index < 64; ++Index)
	{
		Table[static_cast<uint8>(Alphabet[Index])] = Index;
	}
	return Table;
}

constexpr std::array<uint8, 256> StandardDecodeTable = MakeDecodeTable(StandardAlphabet);
constexpr std::array<uint8, 256> UrlSafeDecodeTable = MakeDecodeTable(UrlSafeAlphabet);

template<typename CharType>
FORCEINLINE uint32 DecodeChar(const std::array<uint8, 256>& Table, CharType Char)
{
	const uint32 Code = TChar<CharType>::ToUnsigned(Char);
	return Code < 256 ? Table[Code] : Invalid;
}
} // namespace

template<typename CharType>
uint32 FBase64::Encode(const uint8* Source, uint32 Length, CharType* Dest, EBase64Mode Mode)
{
	const char* Alphabet = Mode == EBase64Mode::UrlSafe ? UrlSafeAlphabet : StandardAlphabet;
	CharType* Out = Dest;
	uint32 Index = 0;
	for (; Index + 3 <= Length; Index += 3)
	{
		const uint32 Triple = (uint32(Source[Index]) << 16) | (uint32(Source[Index + 1]) << 8) | Source[Index + 2];
		Out[0] = static_cast<CharType>(Alphabet[Triple >> 18]);
		Out[1] = static_cast<CharType>(Alphabet[(Triple >> 12) & 0x3F]);
		Out[2] = static_cast<CharType>(Alphabet[(Triple >> 6) & 0x3F]);
		Out[3] = static_cast<CharType>(Alphabet[Triple & 0x3F]);
		Out += 4;
	}
	const uint32 Remaining = Length - Index;
	if (Remaining > 0)
	{
		const uint32 Triple = (uint32(Source[Index]) << 16) | (Remaining == 2 ? uint32(Source[Index + 1]) << 8 : 0);
		Out[0] = static_cast<CharType>(Alphabet[Triple >> 18]);
		Out[1] = static_cast<CharType>(Alphabet[(Triple >> 12) & 0x3F]);
		Out[2] = static_cast<CharType>(Remaining == 2 ? Alphabet[(Triple >> 6) & 0x3F] : '=');
		Out[3] = static_cast<CharType>('=');
		Out += 4;
	}
	return static_cast<uint32>(Out - Dest);
}

template<typename CharType>
bool FBase64::Decode(const CharType* Source, uint32 Length, uint8* Dest, EBase64Mode Mode)
{
	// Padding is optional: trailing "=" are dropped, and 2 or 3 characters left over decode to 1 or 2 bytes.
	while (Length > 0 && Source[Length - 1] == '=')
	{
		--Length;
	}
	if (Length % 4 == 1)
	{
		return false;
	}
	const std::array<uint8, 256>& Table = Mode == EBase64Mode::UrlSafe ? UrlSafeDecodeTable : StandardDecodeTable;

	// Validity is gathered in one accumulator, so the loop does not branch on it.
	const uint32 NumFullQuads = Length / 4;
	uint32 Accumulated = 0;
	uint8* Out = Dest;
	for (uint32 Quad = 0; Quad < NumFullQuads; ++Quad)
	{
		const CharType* In = Source + Quad * 4;
		const uint32 V0 = DecodeChar(Table, In[0]);
		const uint32 V1 = DecodeChar(Table, In[1]);
		const uint32 V2 = DecodeChar(Table, In[2]);
		const uint32 V3 = DecodeChar(Table, In[3]);
		Accumulated |= V0 | V1 | V2 | V3;
		const uint32 Triple = (V0 << 18) | (V1 << 12) | (V2 << 6) | V3;
		Out[0] = static_cast<uint8>(Triple >> 16);
		Out[1] = static_cast<uint8>(Triple >> 8);
		Out[2] = static_cast<uint8>(Triple);
		Out += 3;
	}

	const uint32 NumLeft = Length % 4;
	if (NumLeft > 0)
	{
		// Bits past the last whole byte are ignored.
		const CharType* In = Source + NumFullQuads * 4;
		const uint32 V0 = DecodeChar(Table, In[0]);
		const uint32 V1 = DecodeChar(Table, In[1]);
		const uint32 V2 = NumLeft == 3 ? DecodeChar(Table, In[2]) : 0;
		Accumulated |= V0 | V1 | V2;
		const uint32 Triple = (V0 << 18) | (V1 << 12) | (V2 << 6);
		Out[0] = static_cast<uint8>(Triple >> 16);
		if (NumLeft == 3)
		{
			Out[1] = static_cast<uint8>(Triple >> 8);
		}
	}
	return (Accumulated & Invalid) == 0;
}

FString FBase64::Encode(const uint8* Source, uint32 Length, EBase64Mode Mode)
{
	FString Result;
	if (Length == 0)
	{
		return Result;
	}
	const uint32 EncodedSize = GetEncodedDataSize(Length);
	TArray<TCHAR>& Chars = Result.GetCharArray();
	Chars.SetNumUninitialized(static_cast<int32>(EncodedSize + 1));
	Encode(Source, Length, Chars.GetData(), Mode);
	Chars[static_cast<int32>(EncodedSize)] = 0;
	return Result;
}

FString FBase64::Encode(const TArray<uint8>& Source, EBase64Mode Mode)
{
	return Encode(Source.GetData(), static_cast<uint32>(Source.Num()), Mode);
}

FString FBase64::Encode(const FString& Source, EBase64Mode Mode)
{
	const FTCHARToUTF8 Utf8(*Source, Source.Len());
	return Encode(reinterpret_cast<const uint8*>(Utf8.Get()), static_cast<uint32>(Utf8.Length()), Mode);
}

bool FBase64::Decode(const FString& Source, TArray<uint8>& OutDest, EBase64Mode Mode)
{
	const uint32 Length = static_cast<uint32>(Source.Len());
	OutDest.SetNumUninitialized(static_cast<int32>(GetDecodedDataSize(*Source, Length)));
	if (!Decode(*Source, Length, OutDest.GetData(), Mode))
	{
		OutDest.Reset();
		return false;
	}
	return true;
}

bool FBase64::Decode(const FString& Source, FString& OutDest, EBase64Mode Mode)
{
	TArray<uint8> Bytes;
	if (!Decode(Source, Bytes, Mode))
	{
		return false;
	}
	OutDest = FString(Bytes.Num(), reinterpret_cast<const ANSICHAR*>(Bytes.GetData()));
	return true;
}

template CORE_API uint32 FBase64::Encode<ANSICHAR>(const uint8*, uint32, ANSICHAR*, EBase64Mode);
template CORE_API uint32 FBase64::Encode<TCHAR>(const uint8*, uint32, TCHAR*, EBase64Mode);
template CORE_API bool FBase64::Decode<ANSICHAR>(const ANSICHAR*, uint32, uint8*, EBase64Mode);
template CORE_API bool FBase64::Decode<TCHAR>(const TCHAR*, uint32, uint8*, EBase64Mode);
