#include "VocalithSettings.h"

FName UVocalithSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

FName UVocalithSettings::GetSectionName() const
{
	return FName(TEXT("Vocalith"));
}
