#include "AudioResampler.h"
#include "Base64.h"
#include "JsonDocument.h"
#include "JsonWriter.h"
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
using VocalithWire::DecodeBase64;
using VocalithWire::EncodeBase64;
using VocalithWire::FJsonWriter;

TEST(JsonCodec, ParsesWhatClientsSendAndRejectsTheRest)
{
	struct FCase
	{
		std::string_view Text;
		bool bValid;
		std::string_view FirstString;
	};
	const FCase Cases[] = {
		{R"({"text":"hi"})", true, "hi"},
		{"{ \"text\" : \"hi\" }\n", true, "hi"},
		{R"({"text":"\u4f60\u597d"})", true, "\xE4\xBD\xA0\xE5\xA5\xBD"},
		{R"({"text":"\ud83d\ude00"})", true, "\xF0\x9F\x98\x80"},
		{R"({"text":"a\"b\\c\/d\n"})", true, "a\"b\\c/d\n"},
		{R"({"text":"\ud83d"})", false, ""},
		{"{\"text\":\"\xC0\xAF\"}", false, ""},
		{"{\"text\":\"\x01\"}", false, ""},
		{R"({"text":"hi"} x)", false, ""},
		{R"({"text":})", false, ""},
		{R"({"n":01})", false, ""},
		{R"({"n":1e999})", false, ""},
		{"", false, ""},
		{std::string_view("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Text));
		rapidjson::Document Value;
		std::string Error;
		ASSERT_EQ(ParseJson(Case.Text, Value, Error), Case.bValid) << Error;
		if (Case.bValid)
		{
			EXPECT_EQ(StringOf(Value, "text"), Case.FirstString);
		}
	}
}

TEST(JsonCodec, WritesCompactJsonWithPythonStyleNumbers)
{
	FJsonWriter Writer;
	Writer.BeginObject().Key("a").Double(1.0).Key("b").Double(0.5).Key("c").Integer(-3).Key("d").String("q\"\n\x01").Key("e").BeginArray().Bool(true).Null().EndArray().EndObject();
	EXPECT_EQ(Writer.GetText(), "{\"a\":1.0,\"b\":0.5,\"c\":-3,\"d\":\"q\\\"\\n\\u0001\",\"e\":[true,null]}");
}

TEST(Base64Codec, RoundTripsAndRejectsMalformedText)
{
	for (size_t Length = 0; Length < 8; ++Length)
	{
		std::vector<uint8_t> Bytes;
		for (size_t Index = 0; Index < Length; ++Index)
		{
			Bytes.push_back(static_cast<uint8_t>(0xF0 + Index));
		}
		std::vector<uint8_t> Decoded;
		ASSERT_TRUE(DecodeBase64(EncodeBase64(Bytes), Decoded));
		EXPECT_EQ(Decoded, Bytes);
	}
	struct FCase
	{
		std::string_view Text;
		bool bValid;
		size_t Bytes;
	};
	const FCase Cases[] = {
		{"aGVsbG8=", true, 5},
		{"aGVsbG8", true, 5},
		{"aGVs\nbG8=\r\n", true, 5},
		{"aGVsbG8==", false, 0},
		{"aGVs*G8=", false, 0},
		{"a", false, 0},
		{"aG=Vs", false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Text));
		std::vector<uint8_t> Decoded;
		ASSERT_EQ(DecodeBase64(Case.Text, Decoded), Case.bValid);
		if (Case.bValid)
		{
			EXPECT_EQ(Decoded.size(), Case.Bytes);
		}
	}
}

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
