// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#include "Sound/VocalithMicrophonePermission.h"

#if PLATFORM_ANDROID
#include "AndroidPermissionCallbackProxy.h"
#include "AndroidPermissionFunctionLibrary.h"
#include "Async/Async.h"
#endif

namespace VocalithMicrophonePermission
{
const TCHAR* const AndroidPermission = TEXT("android.permission.RECORD_AUDIO");

void Request(TFunction<void(bool bGranted)> OnResult)
{
#if PLATFORM_ANDROID
	if (UAndroidPermissionFunctionLibrary::CheckPermission(AndroidPermission))
	{
		OnResult(true);
		return;
	}
	UAndroidPermissionCallbackProxy* Proxy = UAndroidPermissionFunctionLibrary::AcquirePermissions({FString(AndroidPermission)});
	if (Proxy == nullptr)
	{
		OnResult(false);
		return;
	}
	// The proxy is shared by every request: this binding removes itself after its one answer.
	const TSharedRef<FDelegateHandle> Binding = MakeShared<FDelegateHandle>();
	*Binding = Proxy->OnPermissionsGrantedDelegate.AddLambda([Proxy, Binding, OnResult = MoveTemp(OnResult)](const TArray<FString>& Permissions, const TArray<bool>& GrantResults)
		{
			const int32 Index = Permissions.IndexOfByKey(FString(AndroidPermission));
			if (Index == INDEX_NONE)
			{
				return;
			}
			const bool bGranted = GrantResults.IsValidIndex(Index) && GrantResults[Index];
			// Copied out first: removing the binding destroys this lambda's captures.
			TFunction<void(bool)> Callback = OnResult;
			Proxy->OnPermissionsGrantedDelegate.Remove(*Binding);
			AsyncTask(ENamedThreads::GameThread, [Callback = MoveTemp(Callback), bGranted]()
				{
					Callback(bGranted);
				});
		});
#else
	OnResult(true);
#endif
}
} // namespace VocalithMicrophonePermission
