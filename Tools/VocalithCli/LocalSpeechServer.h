#pragma once

#include <string>
#include <sys/types.h>
#include <thread>

/**
 * A vocalith-server started by this program on a free port of 127.0.0.1, for as long as the
 * object lives. The server's log goes to a file so that it does not mix with the program's output.
 */
class FLocalSpeechServer
{
public:
	FLocalSpeechServer() = default;
	~FLocalSpeechServer();

	FLocalSpeechServer(const FLocalSpeechServer&) = delete;
	FLocalSpeechServer& operator=(const FLocalSpeechServer&) = delete;

	/**
	 * Starts the vocalith-server that sits beside this program and waits until it reports the
	 * address it listens on. On failure OutError holds a sentence that says what to do.
	 */
	bool Start(const std::string& InLogPath, std::string& OutError);

	/** The server's address, "http://127.0.0.1:<port>". */
	const std::string& GetURL() const { return URL; }

private:
	void Stop();

	pid_t Process = -1;
	int Output = -1;
	std::thread OutputDrain;
	std::string URL;
};

/** The folder that holds this program. */
std::string GetProgramFolder();
