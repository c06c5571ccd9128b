#include "Components/AudioComponent.h"

#include "HostAudioDevice.h"
#include "Sound/SoundWave.h"
#include "Templates/Casts.h"

void UAudioComponent::SetSound(USoundBase* NewSound)
{
	const bool bWasPlaying = bIsPlaying;
	if (bWasPlaying)
	{
		Stop();
	}
	Sound = NewSound;
	if (bWasPlaying)
	{
		Play();
	}
}

void UAudioComponent::Play(float StartTime)
{
	if (bIsPlaying)
	{
		Stop();
	}
	USoundWave* Wave = Cast<USoundWave>(Sound);
	if (!Wave)
	{
		return;
	}
	bIsPlaying = true;
	FHostAudioDevice::Get().Play(this, ++PlaybackId, Wave, VolumeMultiplier, StartTime);
}

void UAudioComponent::Stop()
{
	if (!bIsPlaying)
	{
		return;
	}
	FHostAudioDevice::Get().Stop(this);
	Finish();
}

bool UAudioComponent::IsPlaying() const
{
	return bIsPlaying;
}

void UAudioComponent::PlaybackCompleted(uint64 InPlaybackId)
{
	if (bIsPlaying && InPlaybackId == PlaybackId)
	{
		Finish();
	}
}

void UAudioComponent::Finish()
{
	bIsPlaying = false;
	OnAudioFinished.Broadcast();
	if (bAutoDestroy && !bIsPlaying)
	{
		MarkAsGarbage();
	}
}

void UAudioComponent::BeginDestroy()
{
	FHostAudioDevice::Get().Stop(this);
	bIsPlaying = false;
	Super::BeginDestroy();
}
