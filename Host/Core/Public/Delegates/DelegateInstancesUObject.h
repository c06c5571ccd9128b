#pragma once

#include "Delegates/DelegateInstancesImpl.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <type_traits>

// Bindings whose target is an engine object, tracked through a weak object pointer so that a
// call after the object is gone does nothing.
namespace UE::Delegates::Private
{
template<typename UserClass>
struct TUObjectTarget
{
	TWeakObjectPtr<std::remove_const_t<UserClass>> Object;
	// Kept apart from the weak pointer so that RemoveAll still finds a binding whose object is being destroyed.
	const void* RawObject;

	explicit TUObjectTarget(UserClass* InObject)
		: Object(const_cast<std::remove_const_t<UserClass>*>(InObject)), RawObject(InObject)
	{
	}

	TObjectPinned<UserClass*> Pin() const
	{
		return {Object.Get()};
	}

	bool IsAlive() const
	{
		return Object.IsValid();
	}

	const void* GetUserObject() const
	{
		return RawObject;
	}
};

template<typename UserClass>
struct TWeakLambdaTarget
{
	struct FPinned : FFreeTarget::FPinned
	{
		bool bAlive;

		bool IsAlive() const
		{
			return bAlive;
		}
	};

	TWeakObjectPtr<std::remove_const_t<UserClass>> Object;
	const void* RawObject;

	explicit TWeakLambdaTarget(UserClass* InObject)
		: Object(const_cast<std::remove_const_t<UserClass>*>(InObject)), RawObject(InObject)
	{
	}

	FPinned Pin() const
	{
		FPinned Pinned;
		Pinned.bAlive = Object.IsValid();
		return Pinned;
	}

	bool IsAlive() const
	{
		return Object.IsValid();
	}

	const void* GetUserObject() const
	{
		return RawObject;
	}
};
} // namespace UE::Delegates::Private
