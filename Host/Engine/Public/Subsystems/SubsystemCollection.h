#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "Templates/SubclassOf.h"
#include "UObject/Class.h"

#include <vector>

/** The subsystems of one owner: one instance of every registered, creatable subclass of the base class. */
class ENGINE_API FSubsystemCollectionBase
{
public:
	FSubsystemCollectionBase(const FSubsystemCollectionBase&) = delete;
	FSubsystemCollectionBase& operator=(const FSubsystemCollectionBase&) = delete;
	virtual ~FSubsystemCollectionBase();

	/** Creates and initializes the subsystems of Outer. */
	void Initialize(UObject* Outer);

	/** Deinitializes and destroys them, latest first. */
	void Deinitialize();

	/** Makes sure the subsystem of that class is initialized before the caller goes on; for use in Initialize(). */
	USubsystem* InitializeDependency(TSubclassOf<USubsystem> SubsystemClass);

	/** The instance of exactly that class, or null. */
	USubsystem* GetSubsystemInternal(UClass* SubsystemClass) const;

protected:
	explicit FSubsystemCollectionBase(UClass* InBaseType);

private:
	USubsystem* AddAndInitializeSubsystem(UClass* SubsystemClass);

	UClass* BaseType;
	UObject* Outer = nullptr;
	bool bPopulating = false;
	std::vector<USubsystem*> Subsystems;
};

/** The collection of subsystems deriving from TBaseType. */
template<typename TBaseType>
class FSubsystemCollection : public FSubsystemCollectionBase
{
public:
	FSubsystemCollection()
		: FSubsystemCollectionBase(TBaseType::StaticClass())
	{
	}

	template<typename TSubsystemClass>
	TSubsystemClass* GetSubsystem(UClass* SubsystemClass) const
	{
		return static_cast<TSubsystemClass*>(GetSubsystemInternal(SubsystemClass));
	}
};
