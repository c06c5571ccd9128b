#include "StreamedAudio.h"

#include "CliText.h"
#include "WavAudio.h"

#include <cstdio>

FStreamedAudio::FStreamedAudio(int32 InSampleRate, bool bInShowProgress)
	: SampleRate(InSampleRate)
{
	// Progress goes to standard error, and only on a terminal: the output stays clean for pipes.
	if (bInShowProgress)
	{
		Progress.emplace(stderr, FTerminalProgress::EWhenPiped::Silent);
	}
}

bool FStreamedAudio::Append(const FString& InBase64)
{
	if (!Decoder.Append(InBase64))
	{
		return false;
	}
	++PieceCount;
	if (Progress)
	{
		Progress->Update("Received " + FormatSeconds(GetSeconds()) + " of audio");
	}
	return true;
}

double FStreamedAudio::GetSeconds() const
{
	return static_cast<double>(Decoder.GetBytes().size() / 2) / SampleRate;
}

bool FStreamedAudio::Write(const std::string& InPath)
{
	if (Progress)
	{
		Progress->Finish();
	}
	return VocalithWire::WriteWavFile(InPath, {SampleRate, 1, VocalithWire::SamplesFromBytes(Decoder.GetBytes())});
}
