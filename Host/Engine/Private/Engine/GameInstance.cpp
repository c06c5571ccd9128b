#include "Engine/GameInstance.h"

void UGameInstance::Init()
{
	SubsystemCollection.Initialize(this);
}

void UGameInstance::Shutdown()
{
	SubsystemCollection.Deinitialize();
}

UGameInstanceSubsystem* UGameInstance::GetSubsystemBase(TSubclassOf<UGameInstanceSubsystem> SubsystemClass) const
{
	return SubsystemCollection.GetSubsystem<UGameInstanceSubsystem>(SubsystemClass.Get());
}

void UGameInstance::BeginDestroy()
{
	SubsystemCollection.Deinitialize();
	Super::BeginDestroy();
}
