#pragma once

#include "CoreTypes.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "Templates/UnrealTemplate.h"

#include <tuple>
#include <type_traits>

/** The member function pointer type of Class for FuncType, const-qualified when bConst. */
template<bool bConst, typename Class, typename FuncType>
struct TMemFunPtrType;

template<typename Class, typename RetType, typename... ArgTypes>
struct TMemFunPtrType<false, Class, RetType(ArgTypes...)>
{
	typedef RetType (Class::*Type)(ArgTypes...);
};

template<typename Class, typename RetType, typename... ArgTypes>
struct TMemFunPtrType<true, Class, RetType(ArgTypes...)>
{
	typedef RetType (Class::*Type)(ArgTypes...) const;
};

// A delegate's binding is an instance: a target (what must be alive for the call), a callable
// (function, member function or functor) and the payload values passed after the parameters.
// Each target kind says how to pin its object for one call and how to invoke the callable.
namespace UE::Delegates::Private
{
template<typename FuncType>
class TDelegateInstanceInterface;

template<typename RetValType, typename... ParamTypes>
class TDelegateInstanceInterface<RetValType(ParamTypes...)>
{
public:
	virtual ~TDelegateInstanceInterface() = default;

	/** Runs the binding; its target must be alive. */
	virtual RetValType Execute(ParamTypes... Params) const = 0;

	/** Runs the binding if its target is alive, dropping any result; false when it is gone. */
	virtual bool ExecuteIfSafe(ParamTypes... Params) const = 0;

	virtual bool IsSafeToExecute() const = 0;

	/** The object the binding was made on, or null for functions and lambdas. */
	virtual const void* GetUserObject() const = 0;

	/** A copy with the same handle. */
	virtual TDelegateInstanceInterface* Clone() const = 0;

	FDelegateHandle GetHandle() const
	{
		return Handle;
	}

private:
	FDelegateHandle Handle{FDelegateHandle::GenerateNewHandle};
};

/** Lambdas and static functions: always alive, no object. */
struct FFreeTarget
{
	struct FPinned
	{
		bool IsAlive() const
		{
			return true;
		}

		template<typename RetValType, typename CallableType, typename... ArgTypes>
		RetValType Invoke(CallableType& Callable, ArgTypes&&... Args) const
		{
			return UE::Function::Private::InvokeAs<RetValType>(Callable, Forward<ArgTypes>(Args)...);
		}
	};

	FPinned Pin() const
	{
		return {};
	}

	bool IsAlive() const
	{
		return true;
	}

	const void* GetUserObject() const
	{
		return nullptr;
	}
};

/** A member function called on an object pointer invoked as it is. */
template<typename ObjectPointerType>
struct TObjectPinned
{
	ObjectPointerType Object;

	bool IsAlive() const
	{
		return Object != nullptr;
	}

	template<typename RetValType, typename CallableType, typename... ArgTypes>
	RetValType Invoke(CallableType& Callable, ArgTypes&&... Args) const
	{
		return UE::Function::Private::InvokeAs<RetValType>(Callable, &*Object, Forward<ArgTypes>(Args)...);
	}
};

/** A raw object pointer: no lifetime tracking, the caller keeps the object alive. */
template<typename UserClass>
struct TRawTarget
{
	UserClass* Object;

	TObjectPinned<UserClass*> Pin() const
	{
		return {Object};
	}

	bool IsAlive() const
	{
		return true;
	}

	const void* GetUserObject() const
	{
		return Object;
	}
};

/** A weak shared-pointer reference: the object stays alive for the call once pinned. */
template<typename UserClass, ESPMode Mode>
struct TSPTarget
{
	TWeakPtr<UserClass, Mode> Object;

	TObjectPinned<TSharedPtr<UserClass, Mode>> Pin() const
	{
		return {Object.Pin()};
	}

	bool IsAlive() const
	{
		return Object.IsValid();
	}

	const void* GetUserObject() const
	{
		return Object.GetObjectInternal();
	}
};

// Defined with the UObject bindings, which need the weak object pointer.
template<typename UserClass>
struct TUObjectTarget;

template<typename UserClass>
struct TWeakLambdaTarget;

template<typename FuncType, typename TargetType, typename CallableType, typename... VarTypes>
class TDelegateInstance;

template<typename RetValType, typename... ParamTypes, typename TargetType, typename CallableType, typename... VarTypes>
class TDelegateInstance<RetValType(ParamTypes...), TargetType, CallableType, VarTypes...> final : public TDelegateInstanceInterface<RetValType(ParamTypes...)>
{
	using FInterface = TDelegateInstanceInterface<RetValType(ParamTypes...)>;

public:
	template<typename InCallableType, typename... InVarTypes>
	TDelegateInstance(TargetType InTarget, InCallableType&& InCallable, InVarTypes&&... Vars)
		: Target(MoveTemp(InTarget)), Callable(Forward<InCallableType>(InCallable)), Payload(Forward<InVarTypes>(Vars)...)
	{
	}

	RetValType Execute(ParamTypes... Params) const override
	{
		auto Pinned = Target.Pin();
		check(Pinned.IsAlive());
		return Call(Pinned, Params...);
	}

	bool ExecuteIfSafe(ParamTypes... Params) const override
	{
		auto Pinned = Target.Pin();
		if (!Pinned.IsAlive())
		{
			return false;
		}
		Call(Pinned, Params...);
		return true;
	}

	bool IsSafeToExecute() const override
	{
		return Target.IsAlive();
	}

	const void* GetUserObject() const override
	{
		return Target.GetUserObject();
	}

	FInterface* Clone() const override
	{
		return new TDelegateInstance(*this);
	}

private:
	template<typename PinnedType>
	RetValType Call(const PinnedType& Pinned, ParamTypes&... Params) const
	{
		return std::apply(
			[&](VarTypes&... Vars) -> RetValType
			{
				return Pinned.template Invoke<RetValType>(Callable, Forward<ParamTypes>(Params)..., Vars...);
			},
			Payload);
	}

	TargetType Target;
	// A bound lambda may be mutable and its payload may be taken by reference, as in the engine.
	mutable CallableType Callable;
	mutable std::tuple<VarTypes...> Payload;
};
} // namespace UE::Delegates::Private
