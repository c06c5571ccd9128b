#include "Pcm16Audio.h"
#include "WavAudio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace VocalithTest
{
namespace
{
std::string LittleEndian32(uint32_t Value)
{
	return {char(Value), char(Value >> 8), char(Value >> 16), char(Value >> 24)};
}

/** RIFF/WAVE with one "fmt " chunk whose size field claims FormatChunkSize, then a data chunk. */
std::string MakeWav(uint32_t FormatChunkSize, uint32_t SampleRate)
{
	std::string Format = std::string("\x01\x00\x01\x00", 4) + LittleEndian32(SampleRate) + LittleEndian32(SampleRate * 2) + std::string("\x02\x00\x10\x00", 4);
	std::string Body = "WAVE" + std::string("fmt ") + LittleEndian32(FormatChunkSize) + Format + "data" + LittleEndian32(4) + std::string("\x01\x00\x02\x00", 4);
	return "RIFF" + LittleEndian32(uint32_t(Body.size())) + Body;
}

class FWavRegressionTest : public testing::Test
{
protected:
	std::string WriteFile(const std::string& Bytes)
	{
		std::ofstream(Path, std::ios::binary) << Bytes;
		return Path.string();
	}

	void TearDown() override
	{
		std::filesystem::remove(Path);
	}

	std::filesystem::path Path = std::filesystem::path(testing::TempDir()) / ("vocalith-regression-" + std::to_string(::getpid()) + ".wav");
};

// The command-line program allocated the size its "fmt " chunk claimed, up to 4 GB, before reading it.
TEST_F(FWavRegressionTest, FormatChunkClaimingGigabytesIsNotAllocated)
{
	std::string Problem;
	EXPECT_FALSE(VocalithWire::InspectWavFile(WriteFile(MakeWav(0xFFFFFFF0u, 16000)), Problem).has_value());
	const std::optional<VocalithWire::FWavInfo> Info = VocalithWire::InspectWavFile(WriteFile(MakeWav(16, 16000)), Problem);
	ASSERT_TRUE(Info.has_value());
	EXPECT_EQ(Info->SampleRate, 16000);
}

// Reading WAV bytes from memory copied from the null data of an empty input.
TEST_F(FWavRegressionTest, EmptyInputIsNotAWavFile)
{
	std::string Problem;
	EXPECT_FALSE(VocalithWire::InspectWav({}, Problem).has_value());
	EXPECT_EQ(Problem.rfind("is not a WAV file", 0), 0u) << Problem;
}

// libsndfile 1.2 read the header of a WAV file whose LIST chunk claims more than the file holds
// round and round without end: a hostile server's 109 bytes hung the command-line program.
TEST_F(FWavRegressionTest, ChunkClaimingMoreThanTheFileHoldsIsRefused)
{
	const std::string Format = std::string("fmt ") + LittleEndian32(16) + std::string("\x01\x00\x01\x00", 4) + LittleEndian32(16000) + LittleEndian32(32000) + std::string("\x02\x00\x10\x00", 4);
	const std::string Samples("\x01\x00\x02\x00", 4);
	const auto Riff = [](const std::string& Body)
	{
		const std::string Bytes = "RIFF" + LittleEndian32(uint32_t(Body.size() + 4)) + "WAVE" + Body;
		return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
	};
	std::string Problem;
	const std::vector<uint8_t> Hostile = Riff(Format + "LIST" + LittleEndian32(0x36000004u) + std::string(61, '\xFF'));
	EXPECT_FALSE(VocalithWire::InspectWav(Hostile, Problem).has_value());
	EXPECT_FALSE(VocalithWire::ReadWav(Hostile, Problem).has_value());
	EXPECT_FALSE(VocalithWire::ReadWavAsMono(Hostile, Problem).has_value());
	EXPECT_EQ(Problem, "has a chunk that claims more than the file holds");
	// A LIST chunk that fits, and a data chunk that claims more (as recorders that stream write it), still read.
	const std::optional<VocalithWire::FMonoWav> Streamed = VocalithWire::ReadWavAsMono(Riff(Format + "LIST" + LittleEndian32(4) + "INFO" + "data" + LittleEndian32(0x7FFFFFF0u) + Samples), Problem);
	ASSERT_TRUE(Streamed.has_value()) << Problem;
	EXPECT_EQ(Streamed->Samples.size(), 2u);
}

// The virtual microphone read a rate above the int32 range as a negative one.
TEST_F(FWavRegressionTest, VirtualMicrophoneRefusesRatesBeyondInt32)
{
	FPcm16Audio Audio;
	std::string Error;
	EXPECT_FALSE(ReadPcm16Wav(WriteFile(MakeWav(16, 0xFF003E80u)), Audio, Error));
	EXPECT_FALSE(Error.empty());
	EXPECT_TRUE(ReadPcm16Wav(WriteFile(MakeWav(16, 16000)), Audio, Error));
	EXPECT_EQ(Audio.SampleRate, 16000);
}
} // namespace
} // namespace VocalithTest
