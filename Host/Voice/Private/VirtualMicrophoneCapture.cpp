#include "VirtualMicrophoneCapture.h"

#include "VirtualMicrophone.h"
#include "VoiceLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
std::atomic<int32> CompletedPlaybacks = 0;
} // namespace

int32 VirtualMicrophone::GetCompletedPlaybackCount()
{
	return CompletedPlaybacks.load();
}

FVirtualMicrophoneCapture::FVirtualMicrophoneCapture(std::string InFilePath)
    : FilePath(std::move(InFilePath))
{
}

bool FVirtualMicrophoneCapture::Init(const FString&, int32 SampleRate, int32 NumChannels)
{
	FPcm16Audio FileAudio;
	std::string Error;
	if (SampleRate <= 0 || NumChannels < 1 || NumChannels > 2 || !ReadPcm16Wav(FilePath, FileAudio, Error))
	{
		const FString Reason = Error.empty() ? FString::Printf(TEXT("%d Hz with %d channels is not supported"), SampleRate, NumChannels) : FString(UTF8_TO_TCHAR(Error.c_str()));
		UE_LOG(LogVoice, Warning, TEXT("Virtual microphone: %s"), *Reason);
		return false;
	}
	Audio = ConvertPcm16(FileAudio, SampleRate, NumChannels);
	FrameCount = Audio.Samples.size() / size_t(NumChannels);
	return true;
}

bool FVirtualMicrophoneCapture::Start()
{
	std::lock_guard Lock(Mutex);
	bCapturing = true;
	StartTime = std::chrono::steady_clock::now();
	DeliveredFrames = 0;
	return true;
}

void FVirtualMicrophoneCapture::Stop()
{
	std::lock_guard Lock(Mutex);
	bCapturing = false;
}

bool FVirtualMicrophoneCapture::IsCapturing()
{
	std::lock_guard Lock(Mutex);
	return bCapturing;
}

EVoiceCaptureState::Type FVirtualMicrophoneCapture::GetCaptureState(uint32& OutAvailableVoiceData) const
{
	std::lock_guard Lock(Mutex);
	OutAvailableVoiceData = 0;
	if (!bCapturing)
	{
		return EVoiceCaptureState::NotCapturing;
	}
	OutAvailableVoiceData = uint32(GetAvailableFrames() * size_t(Audio.NumChannels) * sizeof(int16));
	return OutAvailableVoiceData > 0 ? EVoiceCaptureState::Ok : EVoiceCaptureState::NoData;
}

EVoiceCaptureState::Type FVirtualMicrophoneCapture::GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData)
{
	std::lock_guard Lock(Mutex);
	OutAvailableVoiceData = 0;
	if (!bCapturing)
	{
		return EVoiceCaptureState::NotCapturing;
	}
	const size_t FrameBytes = size_t(Audio.NumChannels) * sizeof(int16);
	const size_t Frames = std::min(GetAvailableFrames(), InVoiceBufferSize / FrameBytes);
	if (Frames == 0)
	{
		return EVoiceCaptureState::NoData;
	}
	std::memcpy(OutVoiceBuffer, &Audio.Samples[DeliveredFrames * size_t(Audio.NumChannels)], Frames * FrameBytes);
	DeliveredFrames += Frames;
	OutAvailableVoiceData = uint32(Frames * FrameBytes);
	if (DeliveredFrames == FrameCount)
	{
		++CompletedPlaybacks;
	}
	return EVoiceCaptureState::Ok;
}

size_t FVirtualMicrophoneCapture::GetAvailableFrames() const
{
	const auto Elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - StartTime);
	const size_t DueFrames = size_t(uint64(Elapsed.count()) * uint64(Audio.SampleRate) / 1000000u);
	return std::min(DueFrames, FrameCount) - DeliveredFrames;
}
