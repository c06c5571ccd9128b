#include "UObject/UObjectGlobals.h"

#include "ObjectRegistry.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"

#include <unordered_map>
#include <vector>

namespace
{
// The initializers of the objects under construction on this thread, innermost last.
std::vector<FObjectInitializer*>& GetInitializerStack()
{
	thread_local std::vector<FObjectInitializer*> Stack;
	return Stack;
}

FName MakeUniqueObjectName(const UClass* Class)
{
	static auto* NextNumberByClass = new std::unordered_map<const UClass*, int32>;
	const int32 Number = (*NextNumberByClass)[Class]++;
	return FName(*FString::Printf(TEXT("%s_%d"), *Class->GetName(), Number));
}
} // namespace

FObjectInitializer::FObjectInitializer(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
	: Class(InClass), Outer(InOuter), Name(InName), Flags(InFlags)
{
}

FObjectInitializer& FObjectInitializer::Get()
{
	std::vector<FObjectInitializer*>& Stack = GetInitializerStack();
	checkf(!Stack.empty(), TEXT("Objects must be built with NewObject"));
	return *Stack.back();
}

namespace UE::CoreUObject::Private
{
UObject* ConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
{
	check(Class->ClassConstructor);
	FObjectInitializer Initializer(const_cast<UClass*>(Class), Outer, Name.IsNone() ? MakeUniqueObjectName(Class) : Name, Flags);
	std::vector<FObjectInitializer*>& Stack = GetInitializerStack();
	Stack.push_back(&Initializer);
	UObject* Object = Class->ClassConstructor(Initializer);
	Stack.pop_back();
	return Object;
}

bool IsChildOfClass(const UClass* Class, const UClass* Base)
{
	return Class->IsChildOf(Base);
}

UObject* GetClassDefaultObject(const UClass* Class)
{
	return Class->GetDefaultObject();
}

UObject* GetTransientOuter()
{
	return GetTransientPackage();
}
} // namespace UE::CoreUObject::Private

UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params)
{
	checkf(!Params.Class->HasAnyClassFlags(CLASS_Abstract), TEXT("Abstract classes cannot be instantiated"));
	return UE::CoreUObject::Private::ConstructObject(Params.Class, Params.Outer, Params.Name, Params.SetFlags);
}

UPackage* GetTransientPackage()
{
	static UPackage* const Package = UE::CoreUObject::Private::FindOrCreatePackage(TEXT("/Engine/Transient"));
	return Package;
}

UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool bExactClass)
{
	for (UObject* Object : UE::CoreUObject::Private::GetLiveObjects())
	{
		const bool bNameMatches = InOuter ? Object->GetOuter() == InOuter && Object->GetName() == Name : Object->GetPathName() == Name;
		const bool bClassMatches = !Class || (bExactClass ? Object->GetClass() == Class : Object->IsA(Class));
		if (bNameMatches && bClassMatches && !Object->IsGarbage())
		{
			return Object;
		}
	}
	return nullptr;
}

void CollectGarbage(EObjectFlags KeepFlags, bool)
{
	// One at a time: destroying an object may destroy others that it owns.
	for (UObject* Object : UE::CoreUObject::Private::GetLiveObjects())
	{
		if (UE::CoreUObject::Private::IsLiveObject(Object) && Object->IsGarbage() && !Object->HasAnyFlags(KeepFlags))
		{
			Object->ConditionalBeginDestroy();
		}
	}
}
