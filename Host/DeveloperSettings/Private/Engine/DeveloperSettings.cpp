#include "Engine/DeveloperSettings.h"

#include "UObject/Class.h"

FName UDeveloperSettings::GetContainerName() const
{
	return FName(TEXT("Project"));
}

FName UDeveloperSettings::GetCategoryName() const
{
	return FName(TEXT("Game"));
}

FName UDeveloperSettings::GetSectionName() const
{
	return GetClass()->GetFName();
}
