#pragma once
#include "MissingBody.generated.h"

USTRUCT()
struct FMissingBody
{
	UPROPERTY()
	int32 Value = 0;
};
