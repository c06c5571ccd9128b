#include "UObject/WeakObjectPtr.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace
{
// Serial numbers tell a live object from a later one built at the same address.
struct FLivenessRegistry
{
	std::shared_mutex Mutex;
	std::unordered_map<const UObject*, uint64> SerialByObject;
	std::atomic<uint64> NextSerial{1};

	uint64 FindSerial(const UObject* Object)
	{
		std::shared_lock Lock(Mutex);
		const auto Found = SerialByObject.find(Object);
		return Found == SerialByObject.end() ? 0 : Found->second;
	}
};

// Never destroyed, so objects that outlive static destruction can still leave the registry.
FLivenessRegistry& GetRegistry()
{
	static FLivenessRegistry* Registry = new FLivenessRegistry;
	return *Registry;
}
} // namespace

FWeakObjectPtr::FWeakObjectPtr(const UObject* InObject)
	: Object(InObject), SerialNumber(InObject ? GetRegistry().FindSerial(InObject) : 0)
{
	if (SerialNumber == 0)
	{
		Object = nullptr;
	}
}

UObject* FWeakObjectPtr::Get() const
{
	if (Object && GetRegistry().FindSerial(Object) == SerialNumber)
	{
		return const_cast<UObject*>(Object);
	}
	return nullptr;
}

bool FWeakObjectPtr::IsValid() const
{
	return Get() != nullptr;
}

bool FWeakObjectPtr::IsStale() const
{
	return Object && !IsValid();
}

void FWeakObjectPtr::Reset()
{
	Object = nullptr;
	SerialNumber = 0;
}

bool FWeakObjectPtr::operator==(const FWeakObjectPtr& Other) const
{
	return Object == Other.Object && SerialNumber == Other.SerialNumber;
}

void FWeakObjectPtr::RegisterObject(const UObject* InObject)
{
	FLivenessRegistry& Registry = GetRegistry();
	std::unique_lock Lock(Registry.Mutex);
	Registry.SerialByObject[InObject] = Registry.NextSerial++;
}

void FWeakObjectPtr::UnregisterObject(const UObject* InObject)
{
	FLivenessRegistry& Registry = GetRegistry();
	std::unique_lock Lock(Registry.Mutex);
	Registry.SerialByObject.erase(InObject);
}
