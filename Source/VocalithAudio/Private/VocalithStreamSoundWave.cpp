// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithStreamSoundWave.h"

#include "Async/Async.h"
#include "VocalithSpeechStream.h"

void UVocalithStreamSoundWave::Configure(UVocalithSpeechStream* InStream, int32 InJitterBufferBytes)
{
	Stream = InStream;
	JitterBufferBytes = InJitterBufferBytes;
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
		if (!bWasComplete && Available < JitterBufferBytes)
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
