#pragma once

#include <fstream>
#include <string>

namespace VocalithTest
{
/** Sanitizers keep freed memory in quarantine and shadow all of it, so peaks mean nothing there. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool bPeakMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool bPeakMemoryIsMeaningful = false;
#else
inline constexpr bool bPeakMemoryIsMeaningful = true;
#endif
#else
inline constexpr bool bPeakMemoryIsMeaningful = true;
#endif

/** How far this process's resident memory rose above what it held when the measurement began (Linux). */
class FPeakMemory
{
public:
	/** Begins the measurement: the kernel's peak is reset to what is resident now. */
	FPeakMemory()
	{
		std::ofstream("/proc/self/clear_refs") << "5";
		Start = ReadStatus("VmRSS:");
	}

	long GetGrowthBytes() const { return ReadStatus("VmHWM:") - Start; }

private:
	static long ReadStatus(const std::string& Field)
	{
		std::ifstream Status("/proc/self/status");
		for (std::string Line; std::getline(Status, Line);)
		{
			if (Line.rfind(Field, 0) == 0)
			{
				return std::stol(Line.substr(Field.size())) * 1024;
			}
		}
		return 0;
	}

	long Start = 0;
};
} // namespace VocalithTest
