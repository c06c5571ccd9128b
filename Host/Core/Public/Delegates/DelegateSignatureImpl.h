#pragma once

#include "CoreTypes.h"
#include "Delegates/DelegateInstancesImpl.h"
#include "Delegates/DelegateInstancesUObject.h"
#include "Templates/Identity.h"
#include "Templates/SharedPointer.h"
#include "Templates/UnrealTemplate.h"

#include <cstddef>
#include <type_traits>

template<typename FuncType>
class TDelegate;

template<typename FuncType>
class TMulticastDelegate;

/**
 * A single-cast delegate: at most one binding, which binding again replaces. Copies carry a copy
 * of the binding; a moved-from delegate is unbound. Not thread-safe: bind and execute a
 * delegate on one thread at a time.
 */
template<typename RetValType, typename... ParamTypes>
class TDelegate<RetValType(ParamTypes...)>
{
	using FInstance = UE::Delegates::Private::TDelegateInstanceInterface<RetValType(ParamTypes...)>;

	template<typename TargetType, typename CallableType, typename... VarTypes>
	using TInstance = UE::Delegates::Private::TDelegateInstance<RetValType(ParamTypes...), TargetType, std::decay_t<CallableType>, std::decay_t<VarTypes>...>;

	template<typename... VarTypes>
	using TFuncType = RetValType(ParamTypes..., std::decay_t<VarTypes>...);

	template<typename TargetType, typename CallableType, typename... VarTypes>
	static TDelegate Make(TargetType&& InTarget, CallableType&& InCallable, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.Instance = TSharedPtr<FInstance>(new TInstance<std::decay_t<TargetType>, CallableType, VarTypes...>(Forward<TargetType>(InTarget), Forward<CallableType>(InCallable), Forward<VarTypes>(Vars)...));
		return Result;
	}

	template<typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	static TDelegate MakeSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, MethodType InFunc, VarTypes&&... Vars)
	{
		using FTarget = UE::Delegates::Private::TSPTarget<UserClass, Mode>;
		return Make(FTarget{TWeakPtr<UserClass, Mode>(InUserObjectRef)}, InFunc, Forward<VarTypes>(Vars)...);
	}

public:
	TDelegate() = default;

	TDelegate(std::nullptr_t)
	{
	}

	TDelegate(const TDelegate& InOther)
		: Instance(InOther.Instance.IsValid() ? TSharedPtr<FInstance>(InOther.Instance->Clone()) : TSharedPtr<FInstance>())
	{
	}

	TDelegate(TDelegate&& InOther) = default;

	TDelegate& operator=(TDelegate InOther)
	{
		Instance = MoveTemp(InOther.Instance);
		return *this;
	}

	template<typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateLambda(FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::FFreeTarget(), Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...);
	}

	template<typename... VarTypes>
	[[nodiscard]] static TDelegate CreateStatic(TIdentity_T<TFuncType<VarTypes...>*> InFunc, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::FFreeTarget(), InFunc, Forward<VarTypes>(Vars)...);
	}

	/** Binds a member function on a raw pointer: nothing tracks the object, so it must outlive the binding. */
	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::TRawTarget<UserClass>{InUserObject}, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::TRawTarget<const UserClass>{InUserObject}, InFunc, Forward<VarTypes>(Vars)...);
	}

	/** Binds a member function through a weak reference: once the object is gone the binding does nothing. */
	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...);
	}

	/** The pointer must not be null. */
	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(InUserObject.ToSharedRef(), InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(InUserObject.ToSharedRef(), InFunc, Forward<VarTypes>(Vars)...);
	}

	/** UserClass derives from TSharedFromThis and the object is already owned by a shared pointer. */
	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(StaticCastSharedRef<UserClass>(InUserObject->AsShared()), InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return MakeSP(StaticCastSharedRef<const UserClass>(InUserObject->AsShared()), InFunc, Forward<VarTypes>(Vars)...);
	}

	/** Binds a member function of an engine object, tracked weakly. */
	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::TUObjectTarget<UserClass>(InUserObject), InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::TUObjectTarget<const UserClass>(InUserObject), InFunc, Forward<VarTypes>(Vars)...);
	}

	/** Binds a lambda that runs only while the engine object lives. */
	template<typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateWeakLambda(UserClass* InUserObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return Make(UE::Delegates::Private::TWeakLambdaTarget<UserClass>(InUserObject), Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...);
	}

	template<typename FunctorType, typename... VarTypes>
	void BindLambda(FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		*this = CreateLambda(Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...);
	}

	template<typename... VarTypes>
	void BindStatic(TIdentity_T<TFuncType<VarTypes...>*> InFunc, VarTypes&&... Vars)
	{
		*this = CreateStatic(InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindRaw(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateRaw(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindRaw(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateRaw(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	void BindSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	void BindSP(const TSharedRef<UserClass, Mode>& InUserObjectRef, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObjectRef, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	void BindSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, ESPMode Mode, typename... VarTypes>
	void BindSP(const TSharedPtr<UserClass, Mode>& InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindSP(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindSP(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateSP(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindUObject(UserClass* InUserObject, typename TMemFunPtrType<false, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateUObject(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename... VarTypes>
	void BindUObject(const UserClass* InUserObject, typename TMemFunPtrType<true, UserClass, TFuncType<VarTypes...>>::Type InFunc, VarTypes&&... Vars)
	{
		*this = CreateUObject(InUserObject, InFunc, Forward<VarTypes>(Vars)...);
	}

	template<typename UserClass, typename FunctorType, typename... VarTypes>
	void BindWeakLambda(UserClass* InUserObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		*this = CreateWeakLambda(InUserObject, Forward<FunctorType>(InFunctor), Forward<VarTypes>(Vars)...);
	}

	void Unbind()
	{
		Instance.Reset();
	}

	/** True when bound and the bound object (if tracked) is still alive. */
	bool IsBound() const
	{
		return Instance.IsValid() && Instance->IsSafeToExecute();
	}

	bool IsBoundToObject(const void* InUserObject) const
	{
		return InUserObject != nullptr && Instance.IsValid() && Instance->GetUserObject() == InUserObject;
	}

	/**
	 * Runs the binding if there is one and its object is alive; false otherwise. The binding stays
	 * alive for the call even if the callee rebinds or unbinds this delegate.
	 */
	template<typename ResultType = RetValType, std::enable_if_t<std::is_void_v<ResultType>, int> = 0>
	bool ExecuteIfBound(ParamTypes... Params) const
	{
		const TSharedPtr<FInstance> Running = Instance;
		return Running.IsValid() && Running->ExecuteIfSafe(Forward<ParamTypes>(Params)...);
	}

	/** Runs the binding, which must be bound to a live object (a failed check otherwise). */
	RetValType Execute(ParamTypes... Params) const
	{
		const TSharedPtr<FInstance> Running = Instance;
		check(Running.IsValid());
		return Running->Execute(Forward<ParamTypes>(Params)...);
	}

	/** The handle of the current binding; invalid when unbound. */
	FDelegateHandle GetHandle() const
	{
		return Instance.IsValid() ? Instance->GetHandle() : FDelegateHandle();
	}

private:
	template<typename>
	friend class TMulticastDelegate;

	TSharedPtr<FInstance> Instance;
};
