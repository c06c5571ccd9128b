#pragma once
#include "UnknownSpecifier.generated.h"

USTRUCT()
struct FUnknownSpecifier
{
	GENERATED_BODY()

	UPROPERTY(EditAnywher, Category = "A")
	int32 Value = 0;
};
