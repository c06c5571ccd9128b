#pragma once

#include <optional>
#include <string>

/**
 * A project folder of the program's own, whose engine configuration plays the part of a game's:
 * voice capture enabled and, given a WAV file, the virtual microphone playing it; and, given an
 * output file, the audio device writing what it plays there instead of to the speakers. The host
 * reads the folder named by VOCALITH_PROJECT_DIR; Prepare points it there, so it must happen
 * before the voice module is first used. The folder is removed when the object goes.
 */
class FGameProject
{
public:
	FGameProject() = default;
	~FGameProject();

	FGameProject(const FGameProject&) = delete;
	FGameProject& operator=(const FGameProject&) = delete;

	/** Writes the configuration and points the host at it; on failure OutError says what to do. */
	bool Prepare(const std::optional<std::string>& InMicrophoneWav, std::string& OutError);

	/**
	 * From the next sound on, the audio device writes what it plays into InWavFile, mono at InSampleRate,
	 * instead of playing it; nothing changes when the project was not prepared. False when the configuration cannot be written.
	 */
	bool PlayInto(const std::string& InWavFile, int InSampleRate);

private:
	bool WriteConfig();

	std::string Folder;
	std::optional<std::string> MicrophoneWav;
	std::optional<std::string> OutputWav;
	int OutputSampleRate = 0;
};
