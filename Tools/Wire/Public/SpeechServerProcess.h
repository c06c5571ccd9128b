#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace VocalithWire
{
/**
 * The vocalith-server program beside this one, started on a free port of 127.0.0.1 for as long as
 * the object lives, then stopped (SIGTERM, SIGKILL after a few seconds).
 */
class FSpeechServerProcess
{
public:
	struct FLaunch
	{
		/** Options after `--host 127.0.0.1 --port 0`. */
		std::vector<std::string> Options = {};
		/** The file that takes the server's log (its standard error); empty: the log's lines are kept, for CountLines. */
		std::string LogPath = {};
		/** How long the server may take to tell its address. */
		std::chrono::seconds ReadyTimeout = std::chrono::seconds(30);
	};

	FSpeechServerProcess() = default;
	~FSpeechServerProcess();

	FSpeechServerProcess(const FSpeechServerProcess&) = delete;
	FSpeechServerProcess& operator=(const FSpeechServerProcess&) = delete;

	/** Starts the server and waits until it tells its address. On failure OutError holds a sentence that says what to do. */
	bool Start(const FLaunch& InLaunch, std::string& OutError);

	/** "http://127.0.0.1:<port>" */
	const std::string& GetURL() const { return URL; }
	uint16_t GetPort() const { return Port; }

	/** Lines the server has printed so far (its log too, unless it went to a file) that contain InText. */
	int CountLines(const std::string& InText) const;

	/** Sends InSignal to the server, as an operator's kill would (SIGTERM begins a graceful stop). */
	void Signal(int InSignal) const;

private:
	void ReadOutput();
	void Stop();

	pid_t Process = -1;
	int Output = -1;
	std::thread Reader;
	std::atomic<bool> bStopping = false;
	mutable std::mutex Mutex;
	std::condition_variable LineAdded;
	std::vector<std::string> Lines;
	bool bOutputEnded = false;
	std::string URL;
	uint16_t Port = 0;
};

/** The folder that holds this program. */
std::string GetProgramFolder();
} // namespace VocalithWire
