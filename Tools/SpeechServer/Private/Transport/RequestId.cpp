#include "RequestId.h"

#include <random>

namespace VocalithServer
{
std::string NewRequestId()
{
	static constexpr char HexDigits[] = "0123456789abcdef";
	thread_local std::mt19937_64 Generator(std::random_device{}());
	std::string Id(32, '0');
	for (size_t Index = 0; Index < Id.size(); Index += 16)
	{
		uint64_t Bits = Generator();
		for (size_t Digit = 0; Digit < 16; ++Digit, Bits >>= 4)
		{
			Id[Index + Digit] = HexDigits[Bits & 0xF];
		}
	}
	return Id;
}
} // namespace VocalithServer
