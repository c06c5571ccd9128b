#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace VocalithServer
{
/**
 * eSpeak NG's command-line program in a process of its own, its standard input and output piped to
 * this one (eSpeak NG is GPL-3.0: nothing of ours links to it). Ended, if still running, with the object.
 */
class FEspeakProgram
{
public:
	FEspeakProgram() = default;
	~FEspeakProgram() { End(); }
	FEspeakProgram(const FEspeakProgram&) = delete;
	FEspeakProgram& operator=(const FEspeakProgram&) = delete;

	/** Starts espeak-ng with Arguments; false when it cannot be started (Debian package espeak-ng). */
	bool Start(const std::vector<std::string>& Arguments);

	bool IsRunning() const { return Pid > 0; }

	bool Write(std::string_view Bytes);

	/** Closes the program's input, so that a program reading all of it goes on to answer. */
	void CloseInput();

	/** Reads what the program wrote, at most WaitMilliseconds after the call (-1: no limit); false on its end, a failure or the limit. */
	bool ReadSome(std::string& OutBytes, int WaitMilliseconds);

	/** Waits for a program whose input is closed to end; whether it ended well. */
	bool Wait();

	/** Ends the program at once, whatever it was doing. */
	void End();

private:
	void ClosePipes();

	pid_t Pid = -1;
	int Input = -1;
	int Output = -1;
};
} // namespace VocalithServer
