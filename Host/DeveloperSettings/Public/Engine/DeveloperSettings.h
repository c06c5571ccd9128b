#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "DeveloperSettings.generated.h"

/**
 * The base of a settings class that the editor shows as a page of Project Settings: its config
 * properties, read from the class's configuration file when its default object is built, and
 * written back to Config/Default<Config>.ini by the editor for a defaultconfig class. Game code
 * reads the values through GetDefault<T>().
 */
UCLASS(Abstract)
class DEVELOPERSETTINGS_API UDeveloperSettings : public UObject
{
	GENERATED_BODY()

public:
	/** The settings window the page belongs to: "Project". */
	virtual FName GetContainerName() const;

	/** The group of pages the page is listed under: "Game" unless a subclass says otherwise. */
	virtual FName GetCategoryName() const;

	/** The page's own name: the class's name unless a subclass says otherwise. */
	virtual FName GetSectionName() const;
};
