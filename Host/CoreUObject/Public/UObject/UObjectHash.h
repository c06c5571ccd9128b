#pragma once

#include "CoreMinimal.h"

class UClass;

/** Every registered class that derives from ClassToLookFor (not the class itself), in registration order. */
COREUOBJECT_API void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive = true);
