#pragma once

#include "HAL/Platform.h"

#include <type_traits>
#include <utility>

/** Casts to an rvalue; unlike std::move it refuses const objects, whose move would silently copy. */
template<typename T>
FORCEINLINE std::remove_reference_t<T>&& MoveTemp(T&& Obj)
{
	static_assert(!std::is_const_v<std::remove_reference_t<T>>, "MoveTemp called on a const object");
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

/** Like MoveTemp, but accepts const objects (which are then copied). */
template<typename T>
FORCEINLINE std::remove_reference_t<T>&& MoveTempIfPossible(T&& Obj)
{
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

template<typename T>
FORCEINLINE T&& Forward(std::remove_reference_t<T>& Obj)
{
	return static_cast<T&&>(Obj);
}

template<typename T>
FORCEINLINE T&& Forward(std::remove_reference_t<T>&& Obj)
{
	return static_cast<T&&>(Obj);
}

template<typename T>
FORCEINLINE T CopyTemp(const T& Val)
{
	return Val;
}

template<typename T>
FORCEINLINE void Swap(T& A, T& B)
{
	T Temp = MoveTemp(A);
	A = MoveTemp(B);
	B = MoveTemp(Temp);
}

template<typename T, SIZE_T N>
constexpr SIZE_T UE_ARRAY_COUNT_HELPER(const T (&)[N])
{
	return N;
}

#define UE_ARRAY_COUNT(Array) UE_ARRAY_COUNT_HELPER(Array)
