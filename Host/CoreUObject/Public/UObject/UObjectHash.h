#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UClass;
class UObject;

/** Every registered class that derives from ClassToLookFor (not the class itself), in registration order. */
COREUOBJECT_API void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive = true);

/**
 * Every object of ClassToLookFor (and, by default, of its subclasses) that still exists, those
 * marked as garbage but not yet collected included, less those with any of ExclusionFlags.
 */
COREUOBJECT_API void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true, EObjectFlags ExclusionFlags = RF_ClassDefaultObject);
