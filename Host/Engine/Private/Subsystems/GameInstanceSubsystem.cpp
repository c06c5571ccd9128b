#include "Subsystems/GameInstanceSubsystem.h"

#include "Engine/GameInstance.h"
#include "Templates/Casts.h"

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const
{
	return Cast<UGameInstance>(GetOuter());
}
