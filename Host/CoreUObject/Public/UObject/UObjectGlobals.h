#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

#include <type_traits>

class UObject;
class UClass;
class UPackage;
class UField;

/**
 * What an object under construction is being built as: its class, outer, name and flags.
 * Constructors that take one pass it on to their base; a default constructor picks it up through Get().
 */
class COREUOBJECT_API FObjectInitializer
{
public:
	FObjectInitializer(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags);

	/** The initializer of the object being constructed on this thread; fatal outside NewObject. */
	static FObjectInitializer& Get();

	UClass* GetClass() const
	{
		return Class;
	}

	UObject* GetOuter() const
	{
		return Outer;
	}

	FName GetName() const
	{
		return Name;
	}

	EObjectFlags GetFlags() const
	{
		return Flags;
	}

private:
	UClass* Class;
	UObject* Outer;
	FName Name;
	EObjectFlags Flags;
};

/** Everything StaticConstructObject_Internal needs to build one object. */
struct FStaticConstructObjectParameters
{
	const UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags SetFlags = RF_NoFlags;

	explicit FStaticConstructObjectParameters(const UClass* InClass)
		: Class(InClass)
	{
	}
};

/** Builds an object of a non-abstract class. An empty name becomes "<Class>_<N>". */
COREUOBJECT_API UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params);

/** The package that objects live in when nobody names another ("/Engine/Transient"). */
COREUOBJECT_API UPackage* GetTransientPackage();

/** The object with this path name ("/Script/Module.Name", "/Engine/Transient.Name_0"), or with this name inside InOuter. */
COREUOBJECT_API UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool bExactClass = false);

/**
 * Destroys every object marked as garbage. The host has no reachability analysis: objects die only
 * when marked (MarkAsGarbage) or destroyed explicitly (ConditionalBeginDestroy).
 */
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);

namespace UE::CoreUObject::Private
{
COREUOBJECT_API bool IsChildOfClass(const UClass* Class, const UClass* Base);
COREUOBJECT_API UObject* GetClassDefaultObject(const UClass* Class);
COREUOBJECT_API UObject* GetTransientOuter();
COREUOBJECT_API UField* FindFieldByPathName(const TCHAR* PathName);
} // namespace UE::CoreUObject::Private

/** A new object of class T (or of InClass, which must be T or a subclass), inside InOuter. */
template<class T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags)
{
	check(Class && UE::CoreUObject::Private::IsChildOfClass(Class, T::StaticClass()));
	FStaticConstructObjectParameters Params(Class);
	Params.Outer = Outer;
	Params.Name = Name;
	Params.SetFlags = Flags;
	return static_cast<T*>(StaticConstructObject_Internal(Params));
}

template<class T>
T* NewObject(UObject* Outer = UE::CoreUObject::Private::GetTransientOuter())
{
	return NewObject<T>(Outer, T::StaticClass());
}

/** The class default object of T, built when T was registered. */
template<class T>
const T* GetDefault()
{
	return static_cast<const T*>(UE::CoreUObject::Private::GetClassDefaultObject(T::StaticClass()));
}

template<class T>
T* GetMutableDefault()
{
	return static_cast<T*>(UE::CoreUObject::Private::GetClassDefaultObject(T::StaticClass()));
}

/**
 * The object of class T with this path name, or with this name inside Outer; null if none.
 * Reflection types (UScriptStruct, UClass, UFunction) are found by path name only.
 */
template<class T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool bExactClass = false)
{
	if constexpr (std::is_base_of_v<UField, T>)
	{
		return dynamic_cast<T*>(UE::CoreUObject::Private::FindFieldByPathName(Name));
	}
	else
	{
		return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name, bExactClass));
	}
}
