#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

namespace VocalithServer::Testing
{
namespace
{
constexpr std::string_view ShortChinese = "\xE4\xBD\xA0\xE5\xA5\xBD";
constexpr std::string_view LongChinese = "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xEF\xBC\x8C\xE6\x88\x91\xE4\xBB\xAC\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD\xE6\x95\xA3\xE6\xAD\xA5\xE5\x90\xA7\xE3\x80\x82";

/** Loudness of each 20 ms frame. */
std::vector<double> Envelope(std::span<const int16_t> Samples)
{
	constexpr size_t Frame = 320;
	std::vector<double> Levels;
	for (size_t Start = 0; Start + Frame <= Samples.size(); Start += Frame)
	{
		double Energy = 0.0;
		for (size_t Index = Start; Index < Start + Frame; ++Index)
		{
			Energy += static_cast<double>(Samples[Index]) * Samples[Index];
		}
		Levels.push_back(std::sqrt(Energy / Frame));
	}
	return Levels;
}

/** Share of 20 ms frames loud enough to be voice rather than silence or hiss. */
double VoicedShare(std::span<const int16_t> Samples)
{
	const std::vector<double> Levels = Envelope(Samples);
	const size_t Voiced = std::count_if(Levels.begin(), Levels.end(), [](double Level)
		{
			return Level > 500.0;
		});
	return Levels.empty() ? 0.0 : static_cast<double>(Voiced) / Levels.size();
}

/** How alike two sounds' loudness over time is: 1 for the same shape. */
double EnvelopeCorrelation(std::span<const int16_t> First, std::span<const int16_t> Second)
{
	const std::vector<double> A = Envelope(First);
	const std::vector<double> B = Envelope(Second);
	const size_t Count = std::min(A.size(), B.size());
	const double MeanA = std::accumulate(A.begin(), A.begin() + Count, 0.0) / Count;
	const double MeanB = std::accumulate(B.begin(), B.begin() + Count, 0.0) / Count;
	double Product = 0.0;
	double SquaresA = 0.0;
	double SquaresB = 0.0;
	for (size_t Index = 0; Index < Count; ++Index)
	{
		Product += (A[Index] - MeanA) * (B[Index] - MeanB);
		SquaresA += (A[Index] - MeanA) * (A[Index] - MeanA);
		SquaresB += (B[Index] - MeanB) * (B[Index] - MeanB);
	}
	return Product / std::sqrt(SquaresA * SquaresB);
}

TEST(Mandarin, ChineseTextIsSpokenAndItsLengthGrowsWithTheText)
{
	const std::vector<int16_t> Short = SynthesizeSpeech(ShortChinese);
	const std::vector<int16_t> Long = SynthesizeSpeech(LongChinese);
	EXPECT_GT(Short.size(), 16000u * 3 / 10);
	EXPECT_GT(Long.size(), Short.size() * 4);
	EXPECT_GT(VoicedShare(Short), 0.4);
	EXPECT_GT(VoicedShare(Long), 0.4);
}

TEST(Mandarin, MixedTextPlaysEachRunByItsVoiceInOrder)
{
	// Four syllables against the English three, so that the two runs' loudness differs in shape.
	constexpr std::string_view HelloWorld = "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C";
	const std::vector<int16_t> English = SynthesizeSpeech("Hello world");
	const std::vector<int16_t> Chinese = SynthesizeSpeech(HelloWorld);
	const std::vector<int16_t> Mixed = SynthesizeSpeech("Hello world " + std::string(HelloWorld));
	ASSERT_GT(Mixed.size(), English.size());
	const std::span<const int16_t> First = std::span<const int16_t>(Mixed).first(English.size());
	const std::span<const int16_t> Then = std::span<const int16_t>(Mixed).subspan(English.size());
	EXPECT_NEAR(static_cast<double>(Then.size()), static_cast<double>(Chinese.size()), Chinese.size() * 0.1);
	// The English run comes first and sounds as it does alone; the Mandarin run follows.
	EXPECT_GT(EnvelopeCorrelation(First, English), 0.9);
	EXPECT_GT(EnvelopeCorrelation(Then, Chinese), 0.9);
	EXPECT_LT(EnvelopeCorrelation(First, Chinese), 0.5);
}

TEST(Mandarin, TextInAScriptNoVoiceSpeaksIsRefusedByName)
{
	struct FCase
	{
		std::string_view Text;
		std::string_view Script;
	};
	const FCase Cases[] = {
		{"Hello \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Cyrillic"},
		{"\xE1\x83\x92\xE1\x83\x90\xE1\x83\x9B\xE1\x83\x90\xE1\x83\xA0\xE1\x83\xAF\xE1\x83\x9D\xE1\x83\x91\xE1\x83\x90", "Georgian"},
		{"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 hello", "Thai"},
	};
	for (const FCase& Case : Cases)
	{
		const FHttpReply Reply = PostJson("/paddlespeech/tts", VocalithWire::MakeSynthesisRequest({.Text = Case.Text}));
		EXPECT_NE(Reply.Body.find("\"success\":false"), std::string::npos) << Reply.Body;
		EXPECT_NE(Reply.Body.find(Case.Script), std::string::npos) << Reply.Body;
	}
}

TEST(Mandarin, CharactersTheNormaliserDropsAreNoScriptOfTheirOwn)
{
	// Zero-width space, byte order mark, DEL, a C1 control and a private-use character.
	const std::vector<int16_t> Speech = SynthesizeSpeech("Hello\xE2\x80\x8B \xEF\xBB\xBFworld\x7F \xC2\x85\xE4\xBD\xA0\xE5\xA5\xBD\xEE\x80\x80");
	EXPECT_GT(VoicedShare(Speech), 0.4);
}

} // namespace
} // namespace VocalithServer::Testing
