#include "ObjectRegistry.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UObjectHash.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace UE::CoreUObject::Private
{
namespace
{
struct FRegistry
{
	std::mutex Mutex;
	std::vector<UObject*> LiveObjects;
	std::vector<UClass*> Classes;
	std::unordered_map<std::u16string, UField*> FieldsByPath;
};

// Never destroyed: objects and classes of modules that are unloaded at exit still leave it.
FRegistry& GetRegistry()
{
	static FRegistry* Registry = new FRegistry;
	return *Registry;
}

std::u16string ToKey(const FString& PathName)
{
	return std::u16string(*PathName);
}
} // namespace

void RegisterLiveObject(UObject* Object)
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	Registry.LiveObjects.push_back(Object);
}

void UnregisterLiveObject(UObject* Object)
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	std::erase(Registry.LiveObjects, Object);
}

bool IsLiveObject(const UObject* Object)
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	return std::find(Registry.LiveObjects.begin(), Registry.LiveObjects.end(), Object) != Registry.LiveObjects.end();
}

std::vector<UObject*> GetLiveObjects()
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	return Registry.LiveObjects;
}

void RegisterField(UField* Field)
{
	const std::u16string Key = ToKey(Field->GetPathName());
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	Registry.FieldsByPath[Key] = Field;
}

void UnregisterField(UField* Field)
{
	const std::u16string Key = ToKey(Field->GetPathName());
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	const auto Found = Registry.FieldsByPath.find(Key);
	if (Found != Registry.FieldsByPath.end() && Found->second == Field)
	{
		Registry.FieldsByPath.erase(Found);
	}
}

UField* FindFieldByPathName(const TCHAR* PathName)
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	const auto Found = Registry.FieldsByPath.find(PathName);
	return Found == Registry.FieldsByPath.end() ? nullptr : Found->second;
}

void RegisterClass(UClass* Class)
{
	RegisterField(Class);
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	Registry.Classes.push_back(Class);
}

void UnregisterClass(UClass* Class)
{
	UnregisterField(Class);
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	std::erase(Registry.Classes, Class);
}

std::vector<UClass*> GetRegisteredClasses()
{
	FRegistry& Registry = GetRegistry();
	std::lock_guard Lock(Registry.Mutex);
	return Registry.Classes;
}
} // namespace UE::CoreUObject::Private

void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive)
{
	for (UClass* Class : UE::CoreUObject::Private::GetRegisteredClasses())
	{
		const bool bDerived = bRecursive ? Class != ClassToLookFor && Class->IsChildOf(ClassToLookFor) : Class->GetSuperClass() == ClassToLookFor;
		if (bDerived)
		{
			Results.Add(Class);
		}
	}
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExclusionFlags)
{
	for (UObject* Object : UE::CoreUObject::Private::GetLiveObjects())
	{
		const bool bClassMatches = bIncludeDerivedClasses ? Object->IsA(ClassToLookFor) : Object->GetClass() == ClassToLookFor;
		if (bClassMatches && !Object->HasAnyFlags(ExclusionFlags))
		{
			Results.Add(Object);
		}
	}
}
