#include "Sound/SoundBase.h"

float USoundBase::GetDuration() const
{
	return Duration;
}
