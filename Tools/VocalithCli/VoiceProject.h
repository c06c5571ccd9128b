#pragma once

#include <optional>
#include <string>

/**
 * A project folder of the program's own, for commands that capture voice: its engine
 * configuration enables voice capture and, given a WAV file, makes the virtual microphone play
 * it. The host reads the folder named by VOCALITH_PROJECT_DIR; this points it there, so it must
 * happen before the voice module is first used. The folder is removed when the object goes.
 */
class FVoiceProject
{
public:
	FVoiceProject() = default;
	~FVoiceProject();

	FVoiceProject(const FVoiceProject&) = delete;
	FVoiceProject& operator=(const FVoiceProject&) = delete;

	/** Writes the configuration and points the host at it; on failure OutError says what to do. */
	bool Prepare(const std::optional<std::string>& InMicrophoneWav, std::string& OutError);

private:
	std::string Folder;
};
