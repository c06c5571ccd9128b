#pragma once

#include <cstddef>
#include <cstdint>

/** Linux x86-64 with GCC or Clang: the only platform the host builds for. */
#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0
#define PLATFORM_ANDROID 0
#define PLATFORM_IOS 0
#define PLATFORM_LITTLE_ENDIAN 1

typedef std::uint8_t uint8;
typedef std::uint16_t uint16;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::int32_t int32;
typedef std::int64_t int64;

typedef char ANSICHAR;
/** A distinct type for UTF-8 code units, the same in every language standard (char8_t is C++20 only). */
enum UTF8CHAR : unsigned char
{
};
typedef char16_t UTF16CHAR;
typedef char32_t UTF32CHAR;

/** As in the engine on Linux, wide text is UTF-16 in char16_t, so narrow and wide text never mix silently. */
typedef char16_t TCHAR;

typedef std::size_t SIZE_T;
typedef std::ptrdiff_t SSIZE_T;
typedef std::uintptr_t UPTRINT;
typedef std::intptr_t PTRINT;

#define TEXT_PASTE(x) u##x
/** A wide text literal: TEXT("x") is u"x". */
#define TEXT(x) TEXT_PASTE(x)

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))

#define DLLEXPORT __attribute__((visibility("default")))
#define DLLIMPORT __attribute__((visibility("default")))
