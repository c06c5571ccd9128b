#include "VocalithRun.h"
#include "WavAudio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(CliDevices, ListsTheCaptureDevicesWithTheDefaultMarked)
{
	const std::string Folder = MakeTestFolder();
	const std::string Wav = Folder + "/speech.wav";
	ASSERT_TRUE(VocalithWire::WriteWavFile(Wav, {16000, 1, std::vector<int16_t>(1600, 0)}));
	// No sound server: the virtual microphone is the only device.
	const std::vector<std::string> NoSoundServer = {"PULSE_SERVER=" + Folder + "/no-such-socket"};
	struct FCase
	{
		std::vector<std::string> Arguments;
		std::vector<std::string> Lines;
	};
	const std::vector<FCase> Cases = {
		{{"devices"}, {"(no capture devices)"}},
		{{"devices", "--input", Wav}, {"Virtual Microphone (default)"}},
		{{"--json", "devices", "--input", Wav}, {R"({"Name":"Virtual Microphone","Id":")" + Wav + R"(","bIsDefault":true})"}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Arguments.back());
		const FVocalithRun Run = RunVocalith(Case.Arguments, NoSoundServer);
		EXPECT_EQ(Run.ExitCode, 0) << Run.Error;
		EXPECT_EQ(Run.GetOutputLines(), Case.Lines);
	}
	std::filesystem::remove_all(Folder);
}
