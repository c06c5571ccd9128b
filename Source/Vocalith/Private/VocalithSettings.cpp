// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "VocalithSettings.h"

FName UVocalithSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

FName UVocalithSettings::GetSectionName() const
{
	return FName(TEXT("Vocalith"));
}
