#include "AudioCaptureCore.h"
#include "HostText.h"
#include "Interfaces/VoiceCapture.h"
#include "LogCapture.h"
#include "VirtualMicrophone.h"
#include "VoiceModule.h"
#include "VoiceTestProject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <thread>

using namespace VocalithTest;

namespace
{
/** Collects everything the capture delivers until the file has played (or the deadline passes). */
std::vector<int16_t> CollectPlayback(IVoiceCapture& Capture, uint32 BufferSize, std::chrono::milliseconds Deadline = std::chrono::seconds(10))
{
	const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();
	std::vector<int16_t> Collected;
	std::vector<uint8> Buffer(BufferSize);
	const auto End = std::chrono::steady_clock::now() + Deadline;
	while (VirtualMicrophone::GetCompletedPlaybackCount() == CompletedBefore && std::chrono::steady_clock::now() < End)
	{
		uint32 Available = 0;
		if (Capture.GetCaptureState(Available) == EVoiceCaptureState::Ok)
		{
			EXPECT_GT(Available, 0u);
			uint32 Copied = 0;
			EXPECT_EQ(Capture.GetVoiceData(Buffer.data(), BufferSize, Copied), EVoiceCaptureState::Ok);
			EXPECT_LE(Copied, BufferSize);
			const size_t Old = Collected.size();
			Collected.resize(Old + Copied / 2);
			std::memcpy(Collected.data() + Old, Buffer.data(), Copied / 2 * 2);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return Collected;
}
} // namespace

TEST(VoiceModuleTest, CaptureOnlyWhenTheProjectEnablesVoice)
{
	struct FCase
	{
		const char* Config;
		bool bExpectCapture;
	};
	const std::vector<FCase> Cases = {
		{"", false},
		{"[Voice]\n", false},
		{"[Voice]\nbEnabled=false\nVirtualMicrophoneFile=a.wav\n", false},
		{"[Audio]\nbEnabled=true\n", false},
		{"[Voice]\nbEnabled=true\nVirtualMicrophoneFile=a.wav\n", true},
		{"[voice]\nbenabled=True\nVirtualMicrophoneFile=a.wav\n", true},
	};
	FTestProject Project;
	WriteWav(Project.GetFolder() / "a.wav", 16000, 1, MakeDistinctSamples(160));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Config);
		Project.SetEngineConfig(Case.Config);
		EXPECT_EQ(FVoiceModule::Get().IsVoiceEnabled(), Case.bExpectCapture);
		EXPECT_EQ(FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1).IsValid(), Case.bExpectCapture);
	}
}

TEST(VirtualMicrophoneTest, DeliversTheFileConvertedAtRealTimePace)
{
	struct FCase
	{
		int32 FileRate;
		int32 FileChannels;
		int32 Rate;
		int32 Channels;
	};
	const std::vector<FCase> Cases = {
		{16000, 1, 16000, 1},
		{16000, 2, 16000, 1},
		{16000, 1, 16000, 2},
		{48000, 1, 16000, 1},
		{8000, 2, 16000, 1},
		{22050, 1, 44100, 2},
	};
	FTestProject Project;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(testing::Message() << Case.FileRate << " Hz x" << Case.FileChannels << " -> " << Case.Rate << " Hz x" << Case.Channels);
		// 0.3 s of audio whose left and right channels differ.
		const size_t FileFrames = size_t(Case.FileRate) * 3 / 10;
		std::vector<int16_t> FileSamples(FileFrames * size_t(Case.FileChannels));
		for (size_t Index = 0; Index < FileSamples.size(); ++Index)
		{
			FileSamples[Index] = int16_t(Index % size_t(Case.FileChannels) == 0 ? 1000 : 3000);
		}
		WriteWav(Project.GetFolder() / "in.wav", Case.FileRate, Case.FileChannels, FileSamples);
		Project.UseVirtualMicrophone("in.wav");

		TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), Case.Rate, Case.Channels);
		ASSERT_TRUE(Capture.IsValid());
		uint32 Available = 0;
		EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NotCapturing);
		const auto Started = std::chrono::steady_clock::now();
		ASSERT_TRUE(Capture->Start());
		const std::vector<int16_t> Collected = CollectPlayback(*Capture, 4096);
		EXPECT_GE(std::chrono::steady_clock::now() - Started, std::chrono::milliseconds(300));

		EXPECT_EQ(Collected.size(), size_t(Case.Rate) * 3 / 10 * size_t(Case.Channels));
		const int16_t Mono = Case.FileChannels == 2 ? 2000 : 1000;
		for (size_t Index = 0; Index < Collected.size(); ++Index)
		{
			const int16_t Expected = Case.Channels == 1 ? Mono : Case.FileChannels == 1 ? 1000
			                                                                            : (Index % 2 == 0 ? 1000 : 3000);
			ASSERT_EQ(Collected[Index], Expected) << "at " << Index;
		}
		EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NoData);
		Capture->Stop();
		EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NotCapturing);
		EXPECT_EQ(Available, 0u);
	}
}

TEST(VirtualMicrophoneTest, SameFormatIsBitExactThroughSmallBuffersAndRestarts)
{
	FTestProject Project;
	const std::vector<int16_t> Samples = MakeDistinctSamples(4000);
	WriteWav(Project.GetFolder() / "exact.wav", 16000, 1, Samples);
	Project.UseVirtualMicrophone("exact.wav");
	TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1);
	ASSERT_TRUE(Capture.IsValid());
	for (int Round = 0; Round < 2; ++Round)
	{
		ASSERT_TRUE(Capture->Start());
		// An odd buffer size still gets whole samples only.
		EXPECT_EQ(CollectPlayback(*Capture, 301), Samples);
		Capture->Stop();
	}
}

TEST(VirtualMicrophoneTest, GateDropsTheBlocksJudgedSilent)
{
	// 10 ms blocks at 16000 Hz: loud, quiet (peak 200), loud, silent, half a loud block at the end.
	const std::vector<std::pair<int16_t, size_t>> Blocks = {{9000, 160}, {200, 160}, {-9000, 160}, {0, 160}, {5000, 80}};
	std::vector<int16_t> Samples;
	for (const auto& [Peak, Count] : Blocks)
	{
		for (size_t Index = 0; Index < Count; ++Index)
		{
			Samples.push_back(Index % 2 == 0 ? Peak : int16_t(Peak / 2));
		}
	}
	struct FCase
	{
		const char* Threshold;
		std::vector<size_t> KeptBlocks;
	};
	const std::vector<FCase> Cases = {
		{"0", {0, 1, 2, 3, 4}},
		{"0.001", {0, 1, 2, 4}},
		{"0.1", {0, 2, 4}},
		{"0.5", {}},
	};
	FTestProject Project;
	WriteWav(Project.GetFolder() / "gated.wav", 16000, 1, Samples);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Threshold);
		Project.SetEngineConfig(std::string("[Voice]\nbEnabled=true\nVirtualMicrophoneFile=gated.wav\nVirtualMicrophoneSilenceThreshold=") + Case.Threshold + "\n");
		TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1);
		ASSERT_TRUE(Capture.IsValid());
		ASSERT_TRUE(Capture->Start());
		std::vector<int16_t> Expected;
		for (const size_t Block : Case.KeptBlocks)
		{
			Expected.insert(Expected.end(), Samples.begin() + std::ptrdiff_t(Block * 160), Samples.begin() + std::ptrdiff_t(std::min(Samples.size(), Block * 160 + 160)));
		}
		EXPECT_EQ(CollectPlayback(*Capture, 4096), Expected);
		Capture->Stop();
	}
}

TEST(VirtualMicrophoneTest, CaptureCallsOffTheGameThreadFailACheck)
{
	FTestProject Project;
	WriteWav(Project.GetFolder() / "mic.wav", 16000, 1, MakeDistinctSamples(1600));
	Project.UseVirtualMicrophone("mic.wav");
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::vector<std::function<void(IVoiceCapture&)>> Calls = {
		[](IVoiceCapture& Capture)
		{
			Capture.Start();
		},
		[](IVoiceCapture& Capture)
		{
			Capture.Stop();
		},
		[](IVoiceCapture& Capture)
		{
			uint32 Available = 0;
			Capture.GetCaptureState(Available);
		},
		[](IVoiceCapture& Capture)
		{
			uint8 Buffer[64];
			uint32 Copied = 0;
			Capture.GetVoiceData(Buffer, sizeof(Buffer), Copied);
		},
	};
	for (const std::function<void(IVoiceCapture&)>& Call : Calls)
	{
		EXPECT_DEATH(
			{
				TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1);
				std::thread([&]()
					{
						Call(*Capture);
					})
					.join();
			},
			"Assertion failed: IsInGameThread\\(\\)");
	}
}

TEST(VirtualMicrophoneTest, UnreadableFileGivesNoCapture)
{
	FTestProject Project;
	FLogCapture Log("LogVoice");
	std::ofstream(Project.GetFolder() / "text.wav") << "not a wav file";
	for (const char* File : {"missing.wav", "text.wav"})
	{
		SCOPED_TRACE(File);
		Project.UseVirtualMicrophone(File);
		EXPECT_FALSE(FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1).IsValid());
	}
	ASSERT_EQ(Log.GetLines().size(), 2u);
	EXPECT_EQ(Log.GetLines()[0].Verbosity, ELogVerbosity::Warning);
}

TEST(SoundServerCaptureTest, StartFailsWithoutASoundServer)
{
	FTestProject Project;
	Project.SetEngineConfig("[Voice]\nbEnabled=true\n");
	::setenv("PULSE_SERVER", (Project.GetFolder() / "no-such-socket").c_str(), 1);
	FLogCapture Log("LogVoice");
	TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1);
	ASSERT_TRUE(Capture.IsValid());
	EXPECT_FALSE(Capture->Start());
	EXPECT_FALSE(Capture->IsCapturing());
	uint32 Available = 1;
	EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NotCapturing);
	EXPECT_EQ(Available, 0u);
	Capture->Stop();
	EXPECT_EQ(Log.GetLines().size(), 1u);
	::unsetenv("PULSE_SERVER");
}

TEST(CaptureDevicesTest, ListsTheVirtualMicrophonesAndOpensEachByName)
{
	FTestProject Project;
	// No sound server: the virtual microphones are all there is.
	::setenv("PULSE_SERVER", (Project.GetFolder() / "no-such-socket").c_str(), 1);
	const std::vector<int16_t> DeskSamples = MakeDistinctSamples(800);
	const std::vector<int16_t> HeadsetSamples(800, 1234);
	WriteWav(Project.GetFolder() / "desk.wav", 16000, 1, DeskSamples);
	// Another rate and channel count, converted as any microphone is.
	WriteWav(Project.GetFolder() / "headset.wav", 8000, 2, HeadsetSamples);
	Project.SetEngineConfig("[Voice]\nbEnabled=true\nVirtualMicrophoneFile=desk.wav\nVirtualMicrophoneName=Desk\nVirtualMicrophones=Headset = headset.wav; Broken=missing.wav\n");

	Audio::FAudioCapture AudioCapture;
	TArray<Audio::FCaptureDeviceInfo> Devices;
	ASSERT_EQ(AudioCapture.GetCaptureDevicesAvailable(Devices), 3);
	std::vector<std::tuple<std::string, int32, int32>> Listed;
	for (const Audio::FCaptureDeviceInfo& Device : Devices)
	{
		Listed.emplace_back(ToUtf8(Device.DeviceName), Device.PreferredSampleRate, Device.InputChannels);
	}
	EXPECT_EQ(Listed, (std::vector<std::tuple<std::string, int32, int32>>{{"Desk", 16000, 1}, {"Headset", 8000, 2}, {"Broken", 0, 0}}));
	Audio::FCaptureDeviceInfo Default;
	ASSERT_TRUE(AudioCapture.GetCaptureDeviceInfo(Default, INDEX_NONE));
	EXPECT_EQ(ToUtf8(Default.DeviceName), "Desk");

	struct FCase
	{
		const char* DeviceName;
		std::optional<std::vector<int16_t>> Captured;
		size_t Warnings;
	};
	const std::vector<FCase> Cases = {
		{"", DeskSamples, 0},
		{"Desk", DeskSamples, 0},
		{"Headset", HeadsetSamples, 0},
		{"Broken", std::nullopt, 1},
		{"Nowhere Mic", std::nullopt, 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.DeviceName);
		FLogCapture Log("LogVoice");
		TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FromUtf8(Case.DeviceName), 16000, 1);
		ASSERT_EQ(Capture.IsValid(), Case.Captured.has_value());
		ASSERT_EQ(Log.GetLines().size(), Case.Warnings);
		if (Capture.IsValid())
		{
			ASSERT_TRUE(Capture->Start());
			EXPECT_EQ(CollectPlayback(*Capture, 4096), *Case.Captured);
			Capture->Stop();
		}
		else
		{
			EXPECT_EQ(Log.GetLines()[0].Verbosity, ELogVerbosity::Warning);
			EXPECT_NE(Log.GetLines()[0].Message.find(Case.DeviceName == std::string("Broken") ? "missing.wav" : Case.DeviceName), std::string::npos);
		}
	}

	Project.SetEngineConfig("[Voice]\nbEnabled=false\nVirtualMicrophoneFile=desk.wav\n");
	EXPECT_EQ(AudioCapture.GetCaptureDevicesAvailable(Devices), 0);
	EXPECT_FALSE(AudioCapture.GetCaptureDeviceInfo(Default, INDEX_NONE));
	::unsetenv("PULSE_SERVER");
}
