#include "Interfaces/VoiceCapture.h"
#include "LogCapture.h"
#include "VirtualMicrophone.h"
#include "VocalithAudioCaptureHandle.h"
#include "VoiceTestProject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace VocalithTest;
using VocalithAudioCaptureHandle::FAudioCapture;

namespace
{
/** A device that announces more bytes than it then hands over. */
class FShortDeliveryCapture : public IVoiceCapture
{
public:
	virtual bool Init(const FString&, int32, int32) override { return true; }
	virtual bool Start() override { return true; }
	virtual void Stop() override {}
	virtual bool IsCapturing() override { return true; }

	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override
	{
		OutAvailableVoiceData = 100;
		return EVoiceCaptureState::Ok;
	}

	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32, uint32& OutAvailableVoiceData) override
	{
		std::memset(OutVoiceBuffer, 0x5A, 60);
		OutAvailableVoiceData = 60;
		return EVoiceCaptureState::Ok;
	}
};
} // namespace

TEST(AudioCaptureTest, WithoutVoiceNothingIsCapturedAndTheUserIsTold)
{
	FTestProject Project;
	Project.SetEngineConfig("[Voice]\nbEnabled=false\n");
	FLogCapture Log("VocalithLog");
	TArray<uint8> Data = {1, 2, 3};
	const TSharedPtr<FAudioCapture, ESPMode::ThreadSafe> Capture = FAudioCapture::CreateAudioCapture(Data);

	Capture->Capture();
	Capture->StopAudioCapture();
	EXPECT_FALSE(Capture->StartAudioCapture());
	Capture->Capture();

	EXPECT_EQ(Data, (TArray<uint8>{1, 2, 3}));
	EXPECT_FALSE(Capture->VoiceCapture.IsValid());
	std::vector<std::string> Lines;
	for (const FCapturedLine& Line : Log.GetLines())
	{
		EXPECT_EQ(Line.Verbosity, ELogVerbosity::Warning);
		Lines.push_back(Line.Message);
	}
	EXPECT_EQ(Lines, (std::vector<std::string>{"Need [Config/DefaultEngine.ini] Add :", "[Voice]", "bEnabled=true", "Voice needs to be enabled in default configuration."}));
}

TEST(AudioCaptureTest, AppendsEveryBatchInOrder)
{
	FTestProject Project;
	const std::vector<int16_t> Samples = MakeDistinctSamples(3200);
	WriteWav(Project.GetFolder() / "mic.wav", 16000, 1, Samples);
	Project.UseVirtualMicrophone("mic.wav");

	TArray<uint8> Data = {9};
	const TSharedPtr<FAudioCapture, ESPMode::ThreadSafe> Capture = FAudioCapture::CreateAudioCapture(Data);
	const int32 CompletedBefore = VirtualMicrophone::GetCompletedPlaybackCount();
	ASSERT_TRUE(Capture->StartAudioCapture());
	int32 Batches = 0;
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (VirtualMicrophone::GetCompletedPlaybackCount() == CompletedBefore && std::chrono::steady_clock::now() < Deadline)
	{
		const int32 Before = Data.Num();
		Capture->Capture();
		Batches += Data.Num() > Before ? 1 : 0;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	Capture->StopAudioCapture();
	Capture->Capture();

	EXPECT_GT(Batches, 1);
	ASSERT_EQ(Data.Num(), int32(1 + Samples.size() * 2));
	EXPECT_EQ(Data[0], 9);
	EXPECT_EQ(std::memcmp(Data.GetData() + 1, Samples.data(), Samples.size() * 2), 0);
}

TEST(AudioCaptureTest, KeepsOnlyTheBytesTheDeviceWrote)
{
	TArray<uint8> Data = {7, 7};
	FAudioCapture Capture(Data);
	Capture.VoiceCapture = MakeShared<FShortDeliveryCapture>();
	Capture.Capture();
	Capture.Capture();
	ASSERT_EQ(Data.Num(), 2 + 60 + 60);
	for (int32 Index = 2; Index < Data.Num(); ++Index)
	{
		ASSERT_EQ(Data[Index], 0x5A) << "at " << Index;
	}
}
