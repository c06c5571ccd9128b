#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace VocalithTest
{
/**
 * The vocalith-server program beside this test, run on a free port of 127.0.0.1 with extra
 * options for as long as the object lives. What it prints is kept line by line.
 */
class FServerProcess
{
public:
	/** Starts it and waits until it tells its address; false when it does not within 60 s. */
	bool Start(const std::vector<std::string>& Options);
	~FServerProcess();

	/** "http://127.0.0.1:<port>" */
	const std::string& GetUrl() const { return Url; }
	uint16_t GetPort() const { return Port; }

	/** Lines printed so far that contain Text. */
	int CountLines(const std::string& Text) const;

private:
	void Read();

	pid_t Process = -1;
	int Output = -1;
	std::thread Reader;
	mutable std::mutex Mutex;
	std::vector<std::string> Lines;
	std::string Url;
	uint16_t Port = 0;
};
} // namespace VocalithTest
