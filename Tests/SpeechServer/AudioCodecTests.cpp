#include "AudioResampler.h"
#include "MonoAudio.h"
#include "SpeechTestSupport.h"
#include "WavCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace VocalithServer::Testing
{
namespace
{
TEST(WavCodec, ReadsCommonEncodingsIntoMono)
{
	struct FCase
	{
		const char* Name;
		uint16_t Format;
		uint16_t Channels;
		uint16_t Bits;
		std::vector<uint8_t> Data;
		uint32_t ClaimedBytes;
		size_t ExpectedFrames;
		float ExpectedFirst;
	};
	const FCase Cases[] = {
		{"16-bit mono", 1, 1, 16, {0x00, 0x40, 0x00, 0xC0}, 4, 2, 0.5f},
		{"16-bit stereo averaged", 1, 2, 16, {0x00, 0x40, 0x00, 0x00}, 4, 1, 0.25f},
		{"8-bit unsigned", 1, 1, 8, {0xC0, 0x40}, 2, 2, 0.5f},
		{"24-bit", 1, 1, 24, {0x00, 0x00, 0x40}, 3, 1, 0.5f},
		{"12-bit, left-justified in 16-bit containers", 1, 1, 12, {0x00, 0x40, 0x00, 0xC0}, 4, 2, 0.5f},
		{"32-bit float", 3, 1, 32, {0x00, 0x00, 0x00, 0x3F}, 4, 1, 0.5f},
		{"data size larger than the file", 1, 1, 16, {0x00, 0x40, 0x00, 0x40}, 0xFFFFFFFF, 2, 0.5f},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMonoAudio Audio;
		std::string Error;
		ASSERT_TRUE(ReadWav(MakeWavFile(Case.Format, Case.Channels, 22050, Case.Bits, Case.Data, Case.ClaimedBytes), Audio, Error)) << Error;
		EXPECT_EQ(Audio.SampleRate, 22050);
		ASSERT_EQ(Audio.Samples.size(), Case.ExpectedFrames);
		EXPECT_NEAR(Audio.Samples[0], Case.ExpectedFirst, 1e-4);
	}
}

TEST(WavCodec, RejectsWhatItCannotRead)
{
	const std::vector<uint8_t> Data = {0, 0, 0, 0};
	struct FCase
	{
		const char* Name;
		std::vector<uint8_t> File;
	};
	std::vector<uint8_t> NoData = MakeWavFile(1, 1, 16000, 16, {}, 0);
	NoData.resize(NoData.size() - 8);
	const FCase Cases[] = {
		{"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
		{"A-law", MakeWavFile(6, 1, 16000, 8, Data, 4)},
		{"no channels", MakeWavFile(1, 0, 16000, 16, Data, 4)},
		{"rate zero", MakeWavFile(1, 1, 0, 16, Data, 4)},
		{"no data chunk", NoData},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMonoAudio Audio;
		std::string Error;
		EXPECT_FALSE(ReadWav(Case.File, Audio, Error));
		EXPECT_FALSE(Error.empty());
	}
}

double ToneLevel(const std::vector<float>& Samples, double Frequency, int Rate)
{
	// Correlation with the tone over the middle of the signal, away from the edges.
	double Real = 0.0;
	double Imaginary = 0.0;
	const size_t Begin = Samples.size() / 4;
	const size_t End = Samples.size() * 3 / 4;
	for (size_t Index = Begin; Index < End; ++Index)
	{
		const double Phase = 2.0 * std::numbers::pi * Frequency * Index / Rate;
		Real += Samples[Index] * std::cos(Phase);
		Imaginary += Samples[Index] * std::sin(Phase);
	}
	return 2.0 * std::hypot(Real, Imaginary) / (End - Begin);
}

TEST(AudioResampler, KeepsWhatTheNewRateCarriesAndDropsTheRest)
{
	struct FCase
	{
		int InRate;
		int OutRate;
		double Frequency;
		double ExpectedLevel;
	};
	const FCase Cases[] = {
		{44100, 16000, 1000.0, 0.5},
		{8000, 16000, 1000.0, 0.5},
		{48000, 16000, 11000.0, 0.0},
		{16000, 8000, 6000.0, 0.0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::to_string(Case.InRate) + " to " + std::to_string(Case.OutRate) + " at " + std::to_string(Case.Frequency));
		const std::vector<float> Input = FromPcm16(MakeSine(Case.Frequency, 1.0, 0.5, Case.InRate));
		const std::vector<float> Output = ResampleAudio(Input, Case.InRate, Case.OutRate);
		EXPECT_NEAR(static_cast<double>(Output.size()), Case.OutRate, 1.0);
		EXPECT_NEAR(ToneLevel(Output, Case.Frequency, Case.OutRate), Case.ExpectedLevel, 0.02);
	}
}
} // namespace
} // namespace VocalithServer::Testing
