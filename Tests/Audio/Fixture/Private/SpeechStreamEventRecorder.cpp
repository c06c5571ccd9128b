#include "SpeechStreamEventRecorder.h"

#include "VocalithSpeechStream.h"

void USpeechStreamEventRecorder::Listen(UVocalithSpeechStream* Stream)
{
	Stream->OnStarted.AddDynamic(this, &USpeechStreamEventRecorder::OnStarted);
	Stream->OnUnderflow.AddDynamic(this, &USpeechStreamEventRecorder::OnUnderflow);
	Stream->OnFinished.AddDynamic(this, &USpeechStreamEventRecorder::OnFinished);
}

void USpeechStreamEventRecorder::OnStarted()
{
	++StartedCount;
}

void USpeechStreamEventRecorder::OnUnderflow(int32 UnderflowCount)
{
	Underflows.Add(UnderflowCount);
}

void USpeechStreamEventRecorder::OnFinished(float SecondsPlayed)
{
	Finished.Add(SecondsPlayed);
}
