#include "PulseVoiceCapture.h"

#include "CoreGlobals.h"
#include "VoiceLog.h"

bool FPulseVoiceCapture::Init(const FString& InDeviceName, int32 InSampleRate, int32 InNumChannels)
{
	if (InSampleRate <= 0 || InNumChannels < 1 || InNumChannels > 2)
	{
		return false;
	}
	std::lock_guard Lock(Mutex);
	DeviceName = TCHAR_TO_UTF8(*InDeviceName);
	SampleRate = InSampleRate;
	NumChannels = InNumChannels;
	return true;
}

bool FPulseVoiceCapture::Start()
{
	check(IsInGameThread());
	std::lock_guard Lock(Mutex);
	if (Recorder.IsOpen())
	{
		return true;
	}
	std::string Error;
	if (!Recorder.Open(DeviceName, SampleRate, NumChannels, Error))
	{
		UE_LOG(LogVoice, Warning, TEXT("No capture device: %s"), UTF8_TO_TCHAR(Error.c_str()));
		return false;
	}
	return true;
}

void FPulseVoiceCapture::Stop()
{
	check(IsInGameThread());
	std::lock_guard Lock(Mutex);
	Recorder.Close();
}

bool FPulseVoiceCapture::IsCapturing()
{
	std::lock_guard Lock(Mutex);
	return Recorder.IsOpen();
}

EVoiceCaptureState::Type FPulseVoiceCapture::GetCaptureState(uint32& OutAvailableVoiceData) const
{
	check(IsInGameThread());
	std::lock_guard Lock(Mutex);
	OutAvailableVoiceData = 0;
	if (!Recorder.IsOpen())
	{
		return EVoiceCaptureState::NotCapturing;
	}
	OutAvailableVoiceData = uint32(Recorder.GetAvailableBytes());
	return OutAvailableVoiceData > 0 ? EVoiceCaptureState::Ok : EVoiceCaptureState::NoData;
}

EVoiceCaptureState::Type FPulseVoiceCapture::GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData)
{
	check(IsInGameThread());
	std::lock_guard Lock(Mutex);
	OutAvailableVoiceData = 0;
	if (!Recorder.IsOpen())
	{
		return EVoiceCaptureState::NotCapturing;
	}
	OutAvailableVoiceData = uint32(Recorder.Take(OutVoiceBuffer, InVoiceBufferSize));
	return OutAvailableVoiceData > 0 ? EVoiceCaptureState::Ok : EVoiceCaptureState::NoData;
}
