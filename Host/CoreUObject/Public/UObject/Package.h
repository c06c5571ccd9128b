#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Package.generated.h"

/** The outermost object: a script package ("/Script/<Module>") or the transient package. */
UCLASS()
class COREUOBJECT_API UPackage : public UObject
{
	GENERATED_BODY()
};

namespace UE::CoreUObject::Private
{
/** The package of that name, created on first use. */
COREUOBJECT_API UPackage* FindOrCreatePackage(const TCHAR* PackageName);
} // namespace UE::CoreUObject::Private
