#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "StringPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
template<typename... ArgTypes>
constexpr bool FormatFits(const TCHAR* Format)
{
	using namespace UE::Core::Private;
	constexpr FFormatArgType Types[] = {DescribeFormatArg<ArgTypes>()..., FFormatArgType{}};
	return DoesFormatMatch(Format, Types, static_cast<int32>(sizeof...(ArgTypes)));
}

static_assert(FormatFits<const TCHAR*, int32, uint32, double>(TEXT("%s %d %u %f")));
static_assert(FormatFits<int64, uint64, SIZE_T>(TEXT("%lld %llu %zu")));
static_assert(FormatFits<int32, float>(TEXT("%*.2f")));
static_assert(FormatFits<>(TEXT("100%%")));
static_assert(!FormatFits<FString>(TEXT("%s")));
static_assert(!FormatFits<int32>(TEXT("%s")));
static_assert(!FormatFits<const ANSICHAR*>(TEXT("%s")));
static_assert(!FormatFits<int64>(TEXT("%d")));
static_assert(!FormatFits<double>(TEXT("%d")));
static_assert(!FormatFits<int32>(TEXT("%d %d")));
static_assert(!FormatFits<int32, int32>(TEXT("%d")));
static_assert(!FormatFits<int32>(TEXT("%q")));
static_assert(!FormatFits<int32>(TEXT("%")));

TEST(FStringPrintf, FormatsEachConversion)
{
	const FString Name(TEXT("Voice"));
	const int64 Big = -9000000000;
	const struct
	{
		FString Actual;
		const TCHAR* Expected;
	} Cases[] = {
		{FString::Printf(TEXT("%s/%s_%i.wav"), TEXT("Saved"), *Name, 3), TEXT("Saved/Voice_3.wav")},
		{FString::Printf(TEXT("[%8s|%-6s]"), *Name, TEXT("ab")), TEXT("[   Voice|ab    ]")},
		{FString::Printf(TEXT("%.3s"), *Name), TEXT("Voi")},
		{FString::Printf(TEXT("%d %i %+d % d"), -7, 42, 5, 5), TEXT("-7 42 +5  5")},
		{FString::Printf(TEXT("[%5d|%-5d|%05d]"), 42, 42, -42), TEXT("[   42|42   |-0042]")},
		{FString::Printf(TEXT("%u %u"), 4000000000u, -1), TEXT("4000000000 4294967295")},
		{FString::Printf(TEXT("%x %X %08x %#x %o"), 255u, 0xBEEFu, 0xABCu, 16, 8), TEXT("ff BEEF 00000abc 0x10 10")},
		{FString::Printf(TEXT("%lld %llu %zu"), Big, MAX_uint64, SIZE_T(12)), TEXT("-9000000000 18446744073709551615 12")},
		{FString::Printf(TEXT("%d %c%c"), uint8(200), TCHAR('O'), 'k'), TEXT("200 Ok")},
		{FString::Printf(TEXT("%f %.2f %8.3f %-8.1f|"), 1.5, 2.345f, 3.14159, -1.25), TEXT("1.500000 2.35    3.142 -1.2    |")},
		{FString::Printf(TEXT("%g %g %g %e"), 0.0001, 100000.0, 1e20, 12345.678), TEXT("0.0001 100000 1e+20 1.234568e+04")},
		{FString::Printf(TEXT("%*d|%.*f"), 4, 7, 1, 2.25), TEXT("   7|2.2")},
		{FString::Printf(TEXT("100%% %s"), static_cast<const TCHAR*>(nullptr)), TEXT("100% (null)")},
		{FString::Printf(TEXT("\u00e9\u4e2d %d"), 1), TEXT("\u00e9\u4e2d 1")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Case.Actual, FString(Case.Expected));
		EXPECT_TRUE(Case.Actual.Equals(Case.Expected, ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Case.Actual).Get();
	}
}

TEST(FStringPrintf, FormatsPointersAsHex)
{
	const int32 Value = 0;
	EXPECT_TRUE(FString::Printf(TEXT("%p"), &Value).StartsWith(TEXT("0x")));
}

TEST(FStringPrintf, SanitizeFloatKeepsTheRequestedFraction)
{
	EXPECT_EQ(FString::SanitizeFloat(2.0), FString(TEXT("2.0")));
	EXPECT_EQ(FString::SanitizeFloat(0.25), FString(TEXT("0.25")));
	EXPECT_EQ(FString::SanitizeFloat(-1.5), FString(TEXT("-1.5")));
	EXPECT_EQ(FString::SanitizeFloat(3.0, 0), FString(TEXT("3")));
	EXPECT_EQ(FString::SanitizeFloat(1.5, 3), FString(TEXT("1.500")));
}

TEST(FString, EqualityIgnoresCaseButEqualsAndCompareDoNot)
{
	const FString Upper(TEXT("SpeechRecognition"));
	const FString Lower(TEXT("speechrecognition"));
	EXPECT_TRUE(Upper == Lower);
	EXPECT_TRUE(Upper == TEXT("SPEECHRECOGNITION"));
	EXPECT_TRUE(TEXT("speechRecognition") == Upper);
	EXPECT_FALSE(Upper != Lower);
	EXPECT_FALSE(Upper == TEXT("SpeechRecognitio"));
	EXPECT_FALSE(Upper.Equals(Lower));
	EXPECT_TRUE(Upper.Equals(Lower, ESearchCase::IgnoreCase));
	EXPECT_NE(Upper.Compare(Lower), 0);
	EXPECT_EQ(Upper.Compare(Lower, ESearchCase::IgnoreCase), 0);
	EXPECT_EQ(GetTypeHash(Upper), GetTypeHash(Lower));
}

TEST(FString, SplitCutsAtTheFirstOccurrenceUnlessToldOtherwise)
{
	const struct
	{
		const TCHAR* Text;
		const TCHAR* Separator;
		ESearchCase::Type SearchCase;
		ESearchDir::Type SearchDir;
		bool bFound;
		const TCHAR* Left;
		const TCHAR* Right;
	} Cases[] = {
		{TEXT("host:8090:extra"), TEXT(":"), ESearchCase::IgnoreCase, ESearchDir::FromStart, true, TEXT("host"), TEXT("8090:extra")},
		{TEXT("host:8090:extra"), TEXT(":"), ESearchCase::IgnoreCase, ESearchDir::FromEnd, true, TEXT("host:8090"), TEXT("extra")},
		{TEXT("ws://a//b"), TEXT("//"), ESearchCase::IgnoreCase, ESearchDir::FromStart, true, TEXT("ws:"), TEXT("a//b")},
		{TEXT("aXbxc"), TEXT("x"), ESearchCase::IgnoreCase, ESearchDir::FromStart, true, TEXT("a"), TEXT("bxc")},
		{TEXT("aXbxc"), TEXT("x"), ESearchCase::CaseSensitive, ESearchDir::FromStart, true, TEXT("aXb"), TEXT("c")},
		{TEXT(":edge:"), TEXT(":"), ESearchCase::IgnoreCase, ESearchDir::FromStart, true, TEXT(""), TEXT("edge:")},
		{TEXT("nothing"), TEXT(":"), ESearchCase::IgnoreCase, ESearchDir::FromStart, false, TEXT("untouched"), TEXT("untouched")},
		{TEXT(""), TEXT(":"), ESearchCase::IgnoreCase, ESearchDir::FromStart, false, TEXT("untouched"), TEXT("untouched")},
	};
	for (const auto& Case : Cases)
	{
		FString Left(TEXT("untouched"));
		FString Right(TEXT("untouched"));
		EXPECT_EQ(FString(Case.Text).Split(Case.Separator, &Left, &Right, Case.SearchCase, Case.SearchDir), Case.bFound) << FTCHARToUTF8(Case.Text).Get();
		EXPECT_TRUE(Left.Equals(Case.Left)) << FTCHARToUTF8(*Left).Get();
		EXPECT_TRUE(Right.Equals(Case.Right)) << FTCHARToUTF8(*Right).Get();
	}
}

TEST(FString, SplitMayWriteIntoItsOwnText)
{
	FString Text(TEXT("key=value"));
	ASSERT_TRUE(Text.Split(TEXT("="), &Text, nullptr));
	EXPECT_TRUE(Text.Equals(TEXT("key")));
}

TEST(FString, SubstringsClampToTheText)
{
	const FString Text(TEXT("abcdef"));
	EXPECT_TRUE(Text.Left(2).Equals(TEXT("ab")));
	EXPECT_TRUE(Text.Left(99).Equals(TEXT("abcdef")));
	EXPECT_TRUE(Text.LeftChop(2).Equals(TEXT("abcd")));
	EXPECT_TRUE(Text.Right(2).Equals(TEXT("ef")));
	EXPECT_TRUE(Text.RightChop(2).Equals(TEXT("cdef")));
	EXPECT_TRUE(Text.Mid(2, 3).Equals(TEXT("cde")));
	EXPECT_TRUE(Text.Mid(4).Equals(TEXT("ef")));
	EXPECT_TRUE(Text.Mid(-2, 4).Equals(TEXT("ab")));
	EXPECT_TRUE(Text.Mid(10, 2).IsEmpty());
	EXPECT_TRUE(FString(TEXT("  \t padded \r\n")).TrimStartAndEnd().Equals(TEXT("padded")));
	EXPECT_TRUE(FString(TEXT("a-B-a")).Replace(TEXT("b"), TEXT("cc")).Equals(TEXT("a-cc-a")));
}

TEST(FString, ParseIntoArrayCullsEmptyPiecesByDefault)
{
	TArray<FString> Pieces;
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Pieces, TEXT(",")), 2);
	EXPECT_TRUE(Pieces[0].Equals(TEXT("a")) && Pieces[1].Equals(TEXT("b")));
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Pieces, TEXT(","), false), 4);
	EXPECT_TRUE(FString::Join(Pieces, TEXT("|")).Equals(TEXT("a||b|")));
}

TEST(FString, EmptyTextStillDereferencesToATerminator)
{
	FString Text;
	EXPECT_EQ(Text.Len(), 0);
	EXPECT_EQ((*Text)[0], TCHAR(0));
	Text += TEXT("x");
	Text.Empty();
	EXPECT_EQ((*Text)[0], TCHAR(0));
}

TEST(FString, AppendingAPartOfItselfSurvivesGrowth)
{
	FString Text(TEXT("abc"));
	for (int32 Round = 0; Round < 10; ++Round)
	{
		Text.Append(*Text, Text.Len());
	}
	EXPECT_EQ(Text.Len(), 3 * 1024);
	EXPECT_TRUE(Text.Right(4).Equals(TEXT("cabc")));
}

TEST(StringConv, Utf8RoundTripKeepsNonAsciiAndSurrogatePairs)
{
	// ASCII, Latin-1, CJK, and U+1F600 and U+10FFFF, which need surrogate pairs in UTF-16.
	const TCHAR* Original = TEXT("Hi \u00e9\u00df \u4f60\u597d \U0001F600 \U0010FFFF!");
	const char* ExpectedUtf8 = "Hi \xC3\xA9\xC3\x9F \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF!";

	const FTCHARToUTF8 ToUtf8(Original);
	ASSERT_EQ(ToUtf8.Length(), static_cast<int32>(std::strlen(ExpectedUtf8)));
	EXPECT_EQ(std::string(ToUtf8.Get()), std::string(ExpectedUtf8));

	const FUTF8ToTCHAR Back(ToUtf8.Get(), ToUtf8.Length());
	EXPECT_TRUE(FString(Back.Length(), Back.Get()).Equals(Original));
	EXPECT_TRUE(FString(ExpectedUtf8).Equals(Original));
	EXPECT_TRUE(FString(UTF8_TO_TCHAR(TCHAR_TO_UTF8(Original))).Equals(Original));
}

TEST(StringConv, LongTextsLeaveTheInlineBuffer)
{
	FString Long;
	for (int32 Index = 0; Index < 1000; ++Index)
	{
		Long += TEXT("\u00e9a");
	}
	const FTCHARToUTF8 ToUtf8(*Long);
	EXPECT_EQ(ToUtf8.Length(), 3000);
	EXPECT_TRUE(FString(FUTF8ToTCHAR(ToUtf8.Get(), ToUtf8.Length()).Get()).Equals(Long));
}

TEST(StringConv, InvalidUtf8BecomesReplacementCharacters)
{
	const struct
	{
		std::string Bytes;
		const TCHAR* Expected;
	} Cases[] = {
		{"a\x80z", TEXT("a\uFFFDz")},
		{"a\xC3", TEXT("a\uFFFD")},
		{"\xC0\xAF", TEXT("\uFFFD\uFFFD")},
		{"\xE0\x80\xAF", TEXT("\uFFFD\uFFFD\uFFFD")},
		{"\xED\xA0\x80", TEXT("\uFFFD\uFFFD\uFFFD")},
		{"\xF4\x90\x80\x80", TEXT("\uFFFD\uFFFD\uFFFD\uFFFD")},
		{"\xF0\x9F\x98", TEXT("\uFFFD")},
		{"\xE4\xBDx", TEXT("\uFFFDx")},
		{"\xFF", TEXT("\uFFFD")},
	};
	for (const auto& Case : Cases)
	{
		const FUTF8ToTCHAR Converted(Case.Bytes.data(), static_cast<int32>(Case.Bytes.size()));
		EXPECT_TRUE(FString(Converted.Length(), Converted.Get()).Equals(Case.Expected)) << "input of " << Case.Bytes.size() << " bytes";
	}
}

TEST(StringConv, UnpairedSurrogatesBecomeReplacementCharacters)
{
	const TCHAR Lone[] = {'a', 0xD800, 'b', 0xDC00, 0};
	EXPECT_EQ(std::string(FTCHARToUTF8(Lone).Get()), std::string("a\xEF\xBF\xBD"
																 "b\xEF\xBF\xBD"));
}
} // namespace
