#pragma once

#include "CoreMinimal.h"

#include <cstddef>
#include <cstdint>

namespace VocalithFuzz
{
/** The input bytes read as UTF-8, the way the HTTP and WebSocket modules turn a body into text. */
inline FString TextFromBytes(const uint8_t* Data, size_t Size)
{
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	return FString(Converted.Length(), Converted.Get());
}
} // namespace VocalithFuzz
