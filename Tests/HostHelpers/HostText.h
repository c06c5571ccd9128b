#pragma once

#include "CoreMinimal.h"

#include <string>
#include <string_view>

namespace VocalithTest
{
/** The text as UTF-8, for comparing with byte strings in tests. */
inline std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Converter(*Text, Text.Len());
	return std::string(reinterpret_cast<const char*>(Converter.Get()), size_t(Converter.Length()));
}

/** UTF-8 bytes as engine text. */
inline FString FromUtf8(std::string_view Text)
{
	return FString(int32(Text.size()), Text.data());
}
} // namespace VocalithTest
