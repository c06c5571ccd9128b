#pragma once

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <ostream>

/** Lets GoogleTest print FStrings in failure messages. */
inline void PrintTo(const FString& String, std::ostream* Stream)
{
	*Stream << '"' << FTCHARToUTF8(*String, String.Len()).Get() << '"';
}
