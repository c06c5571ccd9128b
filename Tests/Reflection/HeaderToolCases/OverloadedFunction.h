#pragma once
#include "OverloadedFunction.generated.h"

UCLASS()
class UOverloadedFunction : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable)
	void Send(int32 InValue);

	UFUNCTION(BlueprintCallable)
	void Send(const FString& InText);
};
