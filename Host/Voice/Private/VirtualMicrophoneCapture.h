#pragma once

#include "CoreMinimal.h"
#include "Interfaces/VoiceCapture.h"
#include "Pcm16Audio.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

/**
 * A microphone that plays a WAV file: from Start on, the file's samples (converted to the
 * requested rate and channels) become available as fast as a real device would deliver them,
 * and nothing after the end of the file. With a silence threshold above 0 it gates its input as
 * some platforms' capture does: every 10 ms block whose loudest sample stays below that fraction
 * of full scale is dropped, so fewer bytes arrive than the time that passed.
 */
class FVirtualMicrophoneCapture : public IVoiceCapture
{
public:
	FVirtualMicrophoneCapture(std::string InFilePath, double InSilenceThreshold);
	virtual ~FVirtualMicrophoneCapture() override;

	/** Reads and converts the file; false (with a warning) when it is not a 16-bit PCM WAV file. */
	virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) override;
	/** Plays the file from its beginning. */
	virtual bool Start() override;
	virtual void Stop() override;
	virtual bool IsCapturing() override;
	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override;
	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutAvailableVoiceData) override;

private:
	/** Frames of the file due by now at real-time pace. */
	size_t GetDueFrames() const;
	/** Frames in [First, Last) that the gate lets through. */
	size_t CountAudibleFrames(size_t First, size_t Last) const;
	/** Counts the playback as complete once every frame that passes the gate has been handed out. */
	void NoteCompletion() const;

	const std::string FilePath;
	const double SilenceThreshold;
	FPcm16Audio Audio;
	size_t FrameCount = 0;
	size_t BlockFrames = 1;
	/** Per 10 ms block: whether the gate lets it through. */
	std::vector<bool> AudibleBlocks;

	mutable std::mutex Mutex;
	bool bCapturing = false;
	std::chrono::steady_clock::time_point StartTime;
	/** Position in the file: frames before it were handed out or dropped by the gate. */
	size_t DeliveredFrames = 0;
	mutable bool bCompletionNoted = false;
};
