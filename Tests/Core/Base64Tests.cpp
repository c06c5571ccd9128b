#include "Misc/Base64.h"
#include "StringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TArray<uint8> ToBytes(const std::string& Text)
{
	return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
}

TEST(FBase64, MatchesTheRfc4648TestVectorsBothWays)
{
	const struct
	{
		const char* Plain;
		const TCHAR* Encoded;
	} Vectors[] = {
		{"", TEXT("")},
		{"f", TEXT("Zg==")},
		{"fo", TEXT("Zm8=")},
		{"foo", TEXT("Zm9v")},
		{"foob", TEXT("Zm9vYg==")},
		{"fooba", TEXT("Zm9vYmE=")},
		{"foobar", TEXT("Zm9vYmFy")},
	};
	for (const auto& Vector : Vectors)
	{
		const TArray<uint8> Plain = ToBytes(Vector.Plain);
		EXPECT_TRUE(FBase64::Encode(Plain).Equals(Vector.Encoded)) << Vector.Plain;
		TArray<uint8> Decoded = ToBytes("stale");
		EXPECT_TRUE(FBase64::Decode(Vector.Encoded, Decoded)) << Vector.Plain;
		EXPECT_EQ(Decoded, Plain);
		EXPECT_EQ(FBase64::GetDecodedDataSize(Vector.Encoded), static_cast<uint32>(Plain.Num()));
	}
}

TEST(FBase64, UsesTheChosenAlphabetForAllByteValues)
{
	TArray<uint8> AllBytes;
	for (int32 Value = 0; Value < 256; ++Value)
	{
		AllBytes.Add(static_cast<uint8>(Value));
	}
	for (const EBase64Mode Mode : {EBase64Mode::Standard, EBase64Mode::UrlSafe})
	{
		const FString Encoded = FBase64::Encode(AllBytes, Mode);
		EXPECT_EQ(static_cast<uint32>(Encoded.Len()), FBase64::GetEncodedDataSize(256));
		EXPECT_EQ(Encoded.Contains(TEXT("+")) || Encoded.Contains(TEXT("/")), Mode == EBase64Mode::Standard);
		EXPECT_EQ(Encoded.Contains(TEXT("-")) || Encoded.Contains(TEXT("_")), Mode == EBase64Mode::UrlSafe);
		TArray<uint8> Decoded;
		ASSERT_TRUE(FBase64::Decode(Encoded, Decoded, Mode));
		EXPECT_EQ(Decoded, AllBytes);
	}
	EXPECT_TRUE(FBase64::Encode(TArray<uint8>{0xFB, 0xFF}).Equals(TEXT("+/8=")));
	EXPECT_TRUE(FBase64::Encode(TArray<uint8>{0xFB, 0xFF}, EBase64Mode::UrlSafe).Equals(TEXT("-_8=")));
}

TEST(FBase64, RejectsALoneCharacterLeftOverOrOneOutsideTheAlphabet)
{
	const TCHAR* Invalid[] = {
		TEXT("Zm9vY"),      // one character after the groups of four
		TEXT("Z==="),       // one character once the padding is dropped
		TEXT("Zm9v\nYmFy"), // line break
		TEXT("Zm9v YmFy"),  // space
		TEXT("Zm9v*mFy"),   // outside the alphabet
		TEXT("Zm\u00e9v"),  // outside ASCII
		TEXT("Zg=a"),       // a padding character before data
		TEXT("Zg==Zm9v"),   // data after the padding
		TEXT("-_8="),       // URL-safe characters in standard mode
	};
	for (const TCHAR* Text : Invalid)
	{
		TArray<uint8> Decoded = ToBytes("stale");
		EXPECT_FALSE(FBase64::Decode(Text, Decoded)) << FTCHARToUTF8(Text).Get();
		EXPECT_TRUE(Decoded.IsEmpty());
	}
	TArray<uint8> Decoded;
	EXPECT_FALSE(FBase64::Decode(TEXT("+/8="), Decoded, EBase64Mode::UrlSafe));
}

TEST(FBase64, AcceptsTextWithoutOrWithExtraPadding)
{
	const struct
	{
		const TCHAR* Encoded;
		const char* Plain;
	} Cases[] = {
		{TEXT("Zg"), "f"},   // two characters left over
		{TEXT("Zm8"), "fo"}, // three characters left over
		{TEXT("Zm9vYg"), "foob"},
		{TEXT("Zg="), "f"},      // short padding
		{TEXT("Zm9v=="), "foo"}, // padding after a whole group
		{TEXT("===="), ""},      // nothing but padding
		{TEXT("Zh=="), "f"},     // bits past the last byte are ignored
		{TEXT("Zm9="), "fo"},
	};
	for (const auto& Case : Cases)
	{
		TArray<uint8> Decoded;
		EXPECT_TRUE(FBase64::Decode(Case.Encoded, Decoded)) << FTCHARToUTF8(Case.Encoded).Get();
		EXPECT_EQ(Decoded, ToBytes(Case.Plain)) << FTCHARToUTF8(Case.Encoded).Get();
		EXPECT_EQ(FBase64::GetDecodedDataSize(Case.Encoded), static_cast<uint32>(std::string(Case.Plain).size()));
	}
}

TEST(FBase64, TextOverloadsGoThroughUtf8)
{
	const FString Text(TEXT("h\u00e9llo \U0001F600"));
	const FString Encoded = FBase64::Encode(Text);
	EXPECT_TRUE(Encoded.Equals(TEXT("aMOpbGxvIPCfmIA=")));
	FString Decoded;
	ASSERT_TRUE(FBase64::Decode(Encoded, Decoded));
	EXPECT_TRUE(Decoded.Equals(Text));
}

TEST(FBase64, PointerOverloadsWriteIntoCallerBuffers)
{
	const uint8 Source[] = {'f', 'o', 'o', 'b'};
	ANSICHAR Encoded[8];
	ASSERT_EQ(FBase64::Encode(Source, 4, Encoded), 8u);
	EXPECT_EQ(std::string(Encoded, 8), "Zm9vYg==");
	uint8 Decoded[4] = {};
	ASSERT_TRUE(FBase64::Decode(Encoded, 8, Decoded));
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Decoded), 4), "foob");
}
} // namespace
