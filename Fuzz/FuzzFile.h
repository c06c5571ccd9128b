#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace VocalithFuzz
{
/** The input as a file in memory, for readers that take a path; removed with the object. */
class FMemoryFile
{
public:
	FMemoryFile(const uint8_t* Data, size_t Size)
		: Descriptor(memfd_create("fuzz-input", 0))
	{
		if (Descriptor < 0)
		{
			std::abort();
		}
		for (size_t Written = 0; Written < Size;)
		{
			const ssize_t Count = write(Descriptor, Data + Written, Size - Written);
			if (Count <= 0)
			{
				std::abort();
			}
			Written += static_cast<size_t>(Count);
		}
	}

	~FMemoryFile()
	{
		close(Descriptor);
	}

	FMemoryFile(const FMemoryFile&) = delete;
	FMemoryFile& operator=(const FMemoryFile&) = delete;

	std::string GetPath() const
	{
		return "/proc/self/fd/" + std::to_string(Descriptor);
	}

private:
	int Descriptor;
};
} // namespace VocalithFuzz
