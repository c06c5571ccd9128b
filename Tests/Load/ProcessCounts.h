#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace VocalithTest
{
/** Entries of a /proc folder, without "." and "..". */
inline int CountEntries(const char* Folder)
{
	int Count = 0;
	if (DIR* Directory = opendir(Folder))
	{
		while (const dirent* Entry = readdir(Directory))
		{
			Count += Entry->d_name[0] != '.' ? 1 : 0;
		}
		closedir(Directory);
	}
	return Count;
}

inline int CountThreads()
{
	return CountEntries("/proc/self/task");
}

/** Open descriptors, the one reading the folder not included. */
inline int CountDescriptors()
{
	return CountEntries("/proc/self/fd") - 1;
}

/** Raises the soft limit of open descriptors as far as the hard limit allows, up to Wanted; the limit now in force. */
inline rlim_t RaiseDescriptorLimit(rlim_t Wanted)
{
	rlimit Limit{};
	getrlimit(RLIMIT_NOFILE, &Limit);
	if (Limit.rlim_cur < Wanted)
	{
		Limit.rlim_cur = std::min(Wanted, Limit.rlim_max);
		setrlimit(RLIMIT_NOFILE, &Limit);
		getrlimit(RLIMIT_NOFILE, &Limit);
	}
	return Limit.rlim_cur;
}
} // namespace VocalithTest
