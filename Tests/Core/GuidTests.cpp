#include "Misc/Guid.h"
#include "StringPrinter.h"

#include <gtest/gtest.h>

namespace
{
const FGuid Sample(0x01234567, 0x89ABCDEF, 0x0A1B2C3D, 0xDEADBEEF);

TEST(FGuid, WritesEachTextForm)
{
	const struct
	{
		EGuidFormats Format;
		const TCHAR* Expected;
	} Cases[] = {
		{EGuidFormats::Digits, TEXT("0123456789ABCDEF0A1B2C3DDEADBEEF")},
		{EGuidFormats::DigitsLower, TEXT("0123456789abcdef0a1b2c3ddeadbeef")},
		{EGuidFormats::DigitsWithHyphens, TEXT("01234567-89AB-CDEF-0A1B-2C3DDEADBEEF")},
		{EGuidFormats::DigitsWithHyphensLower, TEXT("01234567-89ab-cdef-0a1b-2c3ddeadbeef")},
		{EGuidFormats::DigitsWithHyphensInBraces, TEXT("{01234567-89AB-CDEF-0A1B-2C3DDEADBEEF}")},
		{EGuidFormats::DigitsWithHyphensInParentheses, TEXT("(01234567-89AB-CDEF-0A1B-2C3DDEADBEEF)")},
		{EGuidFormats::HexValuesInBraces, TEXT("{0x01234567,0x89AB,0xCDEF,{0x0A,0x1B,0x2C,0x3D,0xDE,0xAD,0xBE,0xEF}}")},
		{EGuidFormats::UniqueObjectGuid, TEXT("01234567-89ABCDEF-0A1B2C3D-DEADBEEF")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_TRUE(Sample.ToString(Case.Format).Equals(Case.Expected)) << FTCHARToUTF8(*Sample.ToString(Case.Format)).Get();
		FGuid Parsed;
		EXPECT_TRUE(FGuid::ParseExact(Case.Expected, Case.Format, Parsed));
		EXPECT_EQ(Parsed, Sample);
		EXPECT_TRUE(FGuid::Parse(Case.Expected, Parsed));
		EXPECT_EQ(Parsed, Sample);
	}
	FString Appended(TEXT("id="));
	Sample.AppendString(Appended);
	EXPECT_TRUE(Appended.Equals(TEXT("id=0123456789ABCDEF0A1B2C3DDEADBEEF")));
}

TEST(FGuid, ParseRejectsMalformedTextAndZeroesTheResult)
{
	const TCHAR* Malformed[] = {
		TEXT(""),
		TEXT("0123456789ABCDEF0A1B2C3DDEADBEE"),        // one digit short
		TEXT("0123456789ABCDEF0A1B2C3DDEADBEEF0"),      // one digit long
		TEXT("0123456789ABCDEF0A1B2C3DDEADBEEG"),       // not a hex digit
		TEXT(" 0123456789ABCDEF0A1B2C3DDEADBEE"),       // leading space
		TEXT("01234567-89AB-CDEF-0A1B2C3D-DEADBEEF"),   // hyphens misplaced
		TEXT("{01234567-89AB-CDEF-0A1B-2C3DDEADBEEF)"), // mismatched brackets
		TEXT("01234567+89AB-CDEF-0A1B-2C3DDEADBEEF"),   // wrong separator
	};
	for (const TCHAR* Text : Malformed)
	{
		FGuid Parsed = Sample;
		EXPECT_FALSE(FGuid::Parse(Text, Parsed)) << FTCHARToUTF8(Text).Get();
		EXPECT_EQ(Parsed, FGuid());
	}
	FGuid Parsed;
	EXPECT_FALSE(FGuid::ParseExact(TEXT("01234567-89AB-CDEF-0A1B-2C3DDEADBEEF"), EGuidFormats::Digits, Parsed));
	EXPECT_TRUE(FGuid::Parse(TEXT("0123456789abcdef0A1B2C3DdeadBEEF"), Parsed));
	EXPECT_EQ(Parsed, Sample);
}

TEST(FGuid, NewGuidsAreValidDistinctAndOrdered)
{
	const FGuid First = FGuid::NewGuid();
	const FGuid Second = FGuid::NewGuid();
	EXPECT_TRUE(First.IsValid());
	EXPECT_NE(First, Second);
	EXPECT_NE(First < Second, Second < First);
	EXPECT_TRUE(FGuid(1, 0, 0, 0) < FGuid(1, 0, 0, 1));
	EXPECT_FALSE(FGuid().IsValid());

	FGuid Invalidated = First;
	Invalidated.Invalidate();
	EXPECT_FALSE(Invalidated.IsValid());
}
} // namespace
