#pragma once
#include "ReadWriteAndReadOnly.generated.h"

USTRUCT()
struct FReadWriteAndReadOnly
{
	GENERATED_BODY()

	UPROPERTY(BlueprintReadWrite, BlueprintReadOnly)
	int32 Value = 0;
};
