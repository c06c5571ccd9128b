#pragma once

USTRUCT()
struct FMissingInclude
{
	GENERATED_BODY()
};
