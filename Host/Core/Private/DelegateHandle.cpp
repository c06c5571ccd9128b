#include "Delegates/IDelegateInstance.h"

#include <atomic>

uint64 FDelegateHandle::GenerateNewID()
{
	static std::atomic<uint64> LastID{0};
	return LastID.fetch_add(1, std::memory_order_relaxed) + 1;
}
