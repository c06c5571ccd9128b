#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

#include <vector>

class UObject;
class UClass;
class UField;

// The module's bookkeeping of what exists: live objects, registered classes and the path names of
// reflection types. Everything here runs on the game thread, where objects are built and destroyed.
namespace UE::CoreUObject::Private
{
void RegisterLiveObject(UObject* Object);
void UnregisterLiveObject(UObject* Object);
bool IsLiveObject(const UObject* Object);

/** A copy, so that callers may destroy objects while they walk it. */
std::vector<UObject*> GetLiveObjects();

void RegisterField(UField* Field);
void UnregisterField(UField* Field);

void RegisterClass(UClass* Class);
void UnregisterClass(UClass* Class);
std::vector<UClass*> GetRegisteredClasses();

/** Builds an object of any class, abstract ones included (class default objects need that). */
UObject* ConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags);
} // namespace UE::CoreUObject::Private
