// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithStreamSoundWave.h"

#include "Async/Async.h"
#include "HAL/PlatformTime.h"
#include "VocalithSpeechStream.h"

void UVocalithStreamSoundWave::Configure(UVocalithSpeechStream* InStream, float InJitterBufferSeconds)
{
	Stream = InStream;
	JitterBufferSeconds = InJitterBufferSeconds;
	JitterBufferBytes = FMath::RoundToInt(InJitterBufferSeconds * GetSampleRateForCurrentPlatform()) * NumChannels * SampleByteSize;
}

void UVocalithStreamSoundWave::QueueStreamAudio(const uint8* InAudio, int32 InBytes)
{
	if (InBytes <= 0)
	{
		return;
	}
	QueueAudio(InAudio, InBytes);
	double NoAudioYet = 0.0;
	FirstAudioSeconds.compare_exchange_strong(NoAudioYet, FPlatformTime::Seconds());
}

void UVocalithStreamSoundWave::MarkComplete()
{
	bComplete = true;
}

int64 UVocalithStreamSoundWave::GetSamplesPlayed() const
{
	return SamplesPlayed;
}

int32 UVocalithStreamSoundWave::GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded)
{
	if (bEnded)
	{
		return 0;
	}
	// Read before the queue: when it says complete, everything is queued already.
	const bool bWasComplete = bComplete;
	if (bBuffering)
	{
		const int32 Available = GetAvailableAudioByteCount();
		const double FirstAudio = FirstAudioSeconds;
		if (!bWasComplete && (Available < JitterBufferBytes || FirstAudio == 0.0 || FPlatformTime::Seconds() < FirstAudio + JitterBufferSeconds))
		{
			return 0;
		}
		bBuffering = false;
		if (Available > 0 && !bStarted)
		{
			bStarted = true;
			PostToStream([](UVocalithSpeechStream& Owner)
				{
					Owner.HandleStarted();
				});
		}
	}
	const int32 Bytes = Super::GeneratePCMData(PCMData, SamplesNeeded);
	SamplesPlayed += Bytes / SampleByteSize;
	if (Bytes < SamplesNeeded * SampleByteSize)
	{
		if (bWasComplete)
		{
			bEnded = true;
			PostToStream([](UVocalithSpeechStream& Owner)
				{
					Owner.HandleEnded();
				});
		}
		else
		{
			bBuffering = true;
			// Audio queued since the queue ran dry came just now, as far as the buffer's time goes.
			FirstAudioSeconds = GetAvailableAudioByteCount() > 0 ? FPlatformTime::Seconds() : 0.0;
			PostToStream([Count = ++UnderflowCount](UVocalithSpeechStream& Owner)
				{
					Owner.HandleUnderflow(Count);
				});
		}
	}
	return Bytes;
}

void UVocalithStreamSoundWave::PostToStream(TUniqueFunction<void(UVocalithSpeechStream&)> Report)
{
	AsyncTask(ENamedThreads::GameThread, [Owner = Stream, Report = MoveTemp(Report)]
		{
			if (UVocalithSpeechStream* Live = Owner.Get())
			{
				Report(*Live);
			}
		});
}
