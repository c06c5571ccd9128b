#include "Sound/SoundWaveProcedural.h"

#include "Misc/ScopeLock.h"

#include <cstring>

USoundWaveProcedural::USoundWaveProcedural(const FObjectInitializer& ObjectInitializer)
	: Super(ObjectInitializer)
{
	Duration = INDEFINITELY_LOOPING_DURATION;
}

void USoundWaveProcedural::QueueAudio(const uint8* AudioData, const int32 BufferSize)
{
	if (BufferSize <= 0)
	{
		return;
	}
	FScopeLock Lock(&QueueLock);
	if (ReadOffset > 0 && ReadOffset >= QueuedAudio.Num() - ReadOffset)
	{
		QueuedAudio.RemoveAt(0, ReadOffset, false);
		ReadOffset = 0;
	}
	QueuedAudio.Append(AudioData, BufferSize);
}

void USoundWaveProcedural::ResetAudio()
{
	FScopeLock Lock(&QueueLock);
	QueuedAudio.Empty();
	ReadOffset = 0;
}

int32 USoundWaveProcedural::GetAvailableAudioByteCount()
{
	FScopeLock Lock(&QueueLock);
	return QueuedAudio.Num() - ReadOffset;
}

int32 USoundWaveProcedural::GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded)
{
	const int32 BytesNeeded = SamplesNeeded * SampleByteSize;
	if (GetAvailableAudioByteCount() < BytesNeeded)
	{
		OnSoundWaveProceduralUnderflow.ExecuteIfBound(this, SamplesNeeded);
	}
	FScopeLock Lock(&QueueLock);
	const int32 Available = QueuedAudio.Num() - ReadOffset;
	// Whole samples only; a byte left over waits for its partner.
	const int32 Bytes = FMath::Min(Available, BytesNeeded) / SampleByteSize * SampleByteSize;
	if (Bytes == 0)
	{
		// An empty queue may hold no memory at all.
		return 0;
	}
	std::memcpy(PCMData, QueuedAudio.GetData() + ReadOffset, size_t(Bytes));
	ReadOffset += Bytes;
	if (ReadOffset == QueuedAudio.Num())
	{
		QueuedAudio.Reset();
		ReadOffset = 0;
	}
	return Bytes;
}
