#pragma once

#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

/** Resident memory of a process in KiB (VmRSS of /proc/<pid>/status); 0 when it cannot be read. */
inline int64_t ReadResidentKiB(const std::string& ProcessFolder)
{
	std::ifstream Status(ProcessFolder + "/status");
	std::string Line;
	while (std::getline(Status, Line))
	{
		if (Line.rfind("VmRSS:", 0) == 0)
		{
			return std::stoll(Line.substr(6));
		}
	}
	return 0;
}

/**
 * Bytes this process holds from the allocator in KiB. Unlike resident memory it leaves out what
 * the allocator keeps free, such as the arena a new worker thread is given, so it grows only
 * with what is really held.
 */
inline int64_t ReadLiveHeapKiB()
{
	const struct mallinfo2 Info = ::mallinfo2();
	return int64_t((Info.uordblks + Info.hblkhd) / 1024);
}

/** The first child process of this program's main thread, or -1: the speech server, which is the only one it starts. */
inline pid_t FindOnlyChild()
{
	const std::string Self = std::to_string(::getpid());
	std::ifstream Children("/proc/" + Self + "/task/" + Self + "/children");
	pid_t Child = -1;
	Children >> Child;
	return Children ? Child : -1;
}
