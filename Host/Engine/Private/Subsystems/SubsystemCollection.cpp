#include "Subsystems/SubsystemCollection.h"

#include "UObject/UObjectHash.h"

#include <algorithm>

FSubsystemCollectionBase::FSubsystemCollectionBase(UClass* InBaseType)
	: BaseType(InBaseType)
{
}

FSubsystemCollectionBase::~FSubsystemCollectionBase()
{
	Deinitialize();
}

void FSubsystemCollectionBase::Initialize(UObject* InOuter)
{
	if (Outer)
	{
		return;
	}
	Outer = InOuter;
	bPopulating = true;
	TArray<UClass*> SubsystemClasses;
	GetDerivedClasses(BaseType, SubsystemClasses, true);
	for (UClass* SubsystemClass : SubsystemClasses)
	{
		AddAndInitializeSubsystem(SubsystemClass);
	}
	bPopulating = false;
}

void FSubsystemCollectionBase::Deinitialize()
{
	while (!Subsystems.empty())
	{
		USubsystem* Subsystem = Subsystems.back();
		Subsystems.pop_back();
		Subsystem->Deinitialize();
		Subsystem->ConditionalBeginDestroy();
	}
	Outer = nullptr;
}

USubsystem* FSubsystemCollectionBase::InitializeDependency(TSubclassOf<USubsystem> SubsystemClass)
{
	check(bPopulating);
	UClass* Class = SubsystemClass.Get();
	return Class && Class->IsChildOf(BaseType) ? AddAndInitializeSubsystem(Class) : nullptr;
}

USubsystem* FSubsystemCollectionBase::GetSubsystemInternal(UClass* SubsystemClass) const
{
	const auto Found = std::find_if(Subsystems.begin(), Subsystems.end(), [SubsystemClass](const USubsystem* Subsystem)
		{
			return Subsystem->GetClass() == SubsystemClass;
		});
	return Found == Subsystems.end() ? nullptr : *Found;
}

USubsystem* FSubsystemCollectionBase::AddAndInitializeSubsystem(UClass* SubsystemClass)
{
	if (USubsystem* Existing = GetSubsystemInternal(SubsystemClass))
	{
		return Existing;
	}
	if (SubsystemClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	const USubsystem* Default = static_cast<const USubsystem*>(SubsystemClass->GetDefaultObject());
	if (!Default || !Default->ShouldCreateSubsystem(Outer))
	{
		return nullptr;
	}
	USubsystem* Subsystem = NewObject<USubsystem>(Outer, SubsystemClass);
	// In the collection before Initialize, so that a dependency asking for it finds it.
	Subsystems.push_back(Subsystem);
	Subsystem->Initialize(*this);
	return Subsystem;
}
