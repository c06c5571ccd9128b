#include "Kismet/BlueprintAsyncActionBase.h"

#include "Engine/GameInstance.h"
#include "Templates/Casts.h"

namespace
{
// The host has no worlds: a world context reaches its game instance through its outers.
UGameInstance* FindGameInstance(const UObject* WorldContextObject)
{
	for (UObject* Outer = const_cast<UObject*>(WorldContextObject); Outer; Outer = Outer->GetOuter())
	{
		if (UGameInstance* GameInstance = Cast<UGameInstance>(Outer))
		{
			return GameInstance;
		}
	}
	return nullptr;
}
} // namespace

void UBlueprintAsyncActionBase::Activate()
{
}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(const UObject* WorldContextObject)
{
	RegisterWithGameInstance(FindGameInstance(WorldContextObject));
}

void UBlueprintAsyncActionBase::RegisterWithGameInstance(UGameInstance* GameInstance)
{
	if (!GameInstance)
	{
		return;
	}
	if (UGameInstance* Previous = RegisteredWithGameInstance.Get())
	{
		Previous->UnregisterReferencedObject(this);
	}
	GameInstance->RegisterReferencedObject(this);
	RegisteredWithGameInstance = GameInstance;
}

void UBlueprintAsyncActionBase::SetReadyToDestroy()
{
	if (UGameInstance* GameInstance = RegisteredWithGameInstance.Get())
	{
		GameInstance->UnregisterReferencedObject(this);
	}
	RegisteredWithGameInstance.Reset();
	// Nothing else holds an action in the host, so it is unreachable from here on.
	MarkAsGarbage();
}
