#pragma once

#include "HAL/Platform.h"

#include <type_traits>

/** Mixes two hashes; the order of the arguments matters. */
constexpr FORCEINLINE uint32 HashCombine(uint32 A, uint32 C)
{
	return A ^ (C + 0x9e3779b9u + (A << 6) + (A >> 2));
}

/** Integers of up to 32 bits hash to themselves, wider ones fold their halves. */
template<typename ScalarType, std::enable_if_t<std::is_integral_v<ScalarType> || std::is_enum_v<ScalarType>, int> = 0>
constexpr FORCEINLINE uint32 GetTypeHash(ScalarType Value)
{
	if constexpr (sizeof(ScalarType) <= 4)
	{
		return static_cast<uint32>(Value);
	}
	else
	{
		const uint64 Wide = static_cast<uint64>(Value);
		return static_cast<uint32>(Wide) + static_cast<uint32>(Wide >> 32) * 23;
	}
}

inline uint32 GetTypeHash(const void* Pointer)
{
	return GetTypeHash(reinterpret_cast<UPTRINT>(Pointer) >> 4);
}

inline uint32 GetTypeHash(float Value)
{
	return Value == 0.0f ? 0u : __builtin_bit_cast(uint32, Value);
}

inline uint32 GetTypeHash(double Value)
{
	return Value == 0.0 ? 0u : GetTypeHash(__builtin_bit_cast(uint64, Value));
}
