#pragma once

#include "CoreMinimal.h"
#include "Base64StreamDecoder.h"
#include "TerminalProgress.h"

#include <optional>
#include <string>

/**
 * Raw PCM that arrives as Base64 pieces (16-bit mono at the rate the server reported): decoded
 * as it comes, its length shown on the terminal, then written as a WAV file.
 */
class FStreamedAudio
{
public:
	FStreamedAudio(int32 InSampleRate, bool bInShowProgress);

	/** Decodes one more piece; false when it is not Base64. */
	bool Append(const FString& InBase64);

	double GetSeconds() const;
	int32 GetSampleRate() const { return SampleRate; }
	int32 GetPieceCount() const { return PieceCount; }

	/** Ends the progress line and writes the WAV file; false when the file cannot be written. */
	bool Write(const std::string& InPath);

private:
	int32 SampleRate;
	int32 PieceCount = 0;
	FBase64StreamDecoder Decoder;
	std::optional<FTerminalProgress> Progress;
};
