#pragma once

#include "CoreTypes.h"
#include "Delegates/DelegateSignatureImpl.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Identity.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <vector>

/**
 * A multicast delegate: any number of bindings, all run by Broadcast in the order they were
 * added. Bindings may be added or removed while a broadcast runs: a removed binding is not
 * called any more, an added one is first called by the next broadcast. Not thread-safe.
 */
template<typename... ParamTypes>
class TMulticastDelegate<void(ParamTypes...)>
{
public:
	using FDelegate = TDelegate<void(ParamTypes...)>;

	TMulticastDelegate() = default;

	TMulticastDelegate(const TMulticastDelegate& InOther)
		: Bindings(InOther.Bindings)
	{
	}

	TMulticastDelegate(TMulticastDelegate&& InOther)
		: Bindings(MoveTemp(InOther.Bindings))
	{
	}

	TMulticastDelegate& operator=(const TMulticastDelegate& InOther)
	{
		Bindings = InOther.Bindings;
		return *this;
	}

	TMulticastDelegate& operator=(TMulticastDelegate&& InOther)
	{
		Bindings = MoveTemp(InOther.Bindings);
		return *this;
	}

	/** Adds a bound delegate and returns the handle that removes it (invalid if InNewDelegate is unbound). */
	FDelegateHandle Add(FDelegate InNewDelegate)
	{
		if (!InNewDelegate.Instance.IsValid())
		{
			return FDelegateHandle();
		}
		CompactUnlessBroadcasting();
		const FDelegateHandle Handle = InNewDelegate.GetHandle();
		Bindings.push_back(MoveTemp(InNewDelegate));
		return Handle;
	}

	template<typename FunctorType, typename... VarTypes>
	FDelegateHandle AddLambda(FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateLambda(Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...));
	}

	template<typename... VarTypes>
	FDelegateHandle AddStatic(TIdentity_T<void (*)(ParamTypes..., std::decay_t<VarTypes>...)> InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateStatic(InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddRaw(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateRaw(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddRaw(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateRaw(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	FDelegateHandle AddSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<false, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	FDelegateHandle AddSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<true, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	FDelegateHandle AddSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<false, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	FDelegateHandle AddSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<true, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddSP(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddSP(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddUObject(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateUObject(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename... VarTypes>
	FDelegateHandle AddUObject(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, void(ParamTypes..., std::decay_t<VarTypes>...)>::Type InFunc, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateUObject(InUserObject, InFunc, Forward<VarTypes>(Vars)...));
	}

	template<typename UserClass, typename FunctorType, typename... VarTypes>
	FDelegateHandle AddWeakLambda(UserClass* InUserObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateWeakLambda(InUserObject, Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...));
	}

	/** Removes the binding InHandle names; false if there is none. */
	bool Remove(FDelegateHandle InHandle)
	{
		for (FDelegate& Binding : Bindings)
		{
			if (InHandle.IsValid() && Binding.GetHandle() == InHandle)
			{
				Binding.Unbind();
				CompactUnlessBroadcasting();
				return true;
			}
		}
		return false;
	}

	/** Removes every binding made on InUserObject (raw, shared-pointer and engine-object bindings) and returns how many. */
	int32 RemoveAll(const void* InUserObject)
	{
		int32 NumRemoved = 0;
		for (FDelegate& Binding : Bindings)
		{
			if (Binding.IsBoundToObject(InUserObject))
			{
				Binding.Unbind();
				++NumRemoved;
			}
		}
		CompactUnlessBroadcasting();
		return NumRemoved;
	}

	void Clear()
	{
		for (FDelegate& Binding : Bindings)
		{
			Binding.Unbind();
		}
		CompactUnlessBroadcasting();
	}

	/** True when at least one binding can run. */
	bool IsBound() const
	{
		return std::any_of(Bindings.begin(), Bindings.end(), [](const FDelegate& Binding)
			{
				return Binding.IsBound();
			});
	}

	bool IsBoundToObject(const void* InUserObject) const
	{
		return std::any_of(Bindings.begin(), Bindings.end(), [InUserObject](const FDelegate& Binding)
			{
				return Binding.IsBoundToObject(InUserObject);
			});
	}

	/** Runs every binding whose object is alive, with the same arguments. */
	void Broadcast(ParamTypes... Params) const
	{
		++BroadcastDepth;
		// Bindings added by a callee land past NumAtStart; the list never shrinks while broadcasting,
		// except by assigning over the whole delegate, hence the second bound.
		const SIZE_T NumAtStart = Bindings.size();
		for (SIZE_T Index = 0; Index < NumAtStart && Index < Bindings.size(); ++Index)
		{
			const TSharedPtr<typename FDelegate::FInstance> Running = Bindings[Index].Instance;
			if (Running.IsValid())
			{
				Running->ExecuteIfSafe(Params...);
			}
		}
		--BroadcastDepth;
	}

private:
	void CompactUnlessBroadcasting()
	{
		if (BroadcastDepth == 0)
		{
			Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(), [](const FDelegate& Binding)
							   {
								   return !Binding.IsBound();
							   }),
				Bindings.end());
		}
	}

	std::vector<FDelegate> Bindings;
	mutable int32 BroadcastDepth = 0;
};
