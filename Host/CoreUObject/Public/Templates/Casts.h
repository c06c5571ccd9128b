#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

/** Src as a T, or null when Src is null or not a T. */
template<class T>
T* Cast(UObject* Src)
{
	return Src && Src->IsA(T::StaticClass()) ? static_cast<T*>(Src) : nullptr;
}

template<class T>
const T* Cast(const UObject* Src)
{
	return Src && Src->IsA(T::StaticClass()) ? static_cast<const T*>(Src) : nullptr;
}

/** Src as a T; fatal when it is not one. */
template<class T>
T* CastChecked(UObject* Src)
{
	T* Result = Cast<T>(Src);
	check(Result);
	return Result;
}
