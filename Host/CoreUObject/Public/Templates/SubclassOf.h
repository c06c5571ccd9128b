#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

/** A class that is T or derives from T; any other class reads as null. */
template<class T>
class TSubclassOf
{
public:
	TSubclassOf() = default;

	TSubclassOf(UClass* InClass)
		: Class(InClass)
	{
	}

	UClass* Get() const
	{
		return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr;
	}

	operator UClass*() const
	{
		return Get();
	}

	UClass* operator*() const
	{
		return Get();
	}

	UClass* operator->() const
	{
		return Get();
	}

	T* GetDefaultObject() const
	{
		UClass* Result = Get();
		return Result ? Result->GetDefaultObject<T>() : nullptr;
	}

private:
	UClass* Class = nullptr;
};
