#pragma once

#include "HAL/Platform.h"

/** The default allocation policy of the containers; its size type is the one Num() returns. */
class FDefaultAllocator
{
public:
	using SizeType = int32;
};

/** The allocation policy of containers that may hold more than 2^31 elements. */
class FDefaultAllocator64
{
public:
	using SizeType = int64;
};
