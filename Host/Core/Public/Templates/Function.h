#pragma once

#include "CoreTypes.h"
#include "Templates/UniquePtr.h"
#include "Templates/UnrealTemplate.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

template<typename FuncType>
class TFunction;

template<typename FuncType>
class TUniqueFunction;

template<typename FuncType>
class TFunctionRef;

namespace UE::Function::Private
{
/** Calls Functor and converts its result to RetType (dropping it when RetType is void). */
template<typename RetType, typename FunctorType, typename... ArgTypes>
RetType InvokeAs(FunctorType& Functor, ArgTypes&&... Args)
{
	if constexpr (std::is_void_v<RetType>)
	{
		std::invoke(Functor, Forward<ArgTypes>(Args)...);
	}
	else
	{
		return std::invoke(Functor, Forward<ArgTypes>(Args)...);
	}
}

template<typename FunctorType, typename RetType, typename... ParamTypes>
inline constexpr bool TIsCallableAs_V = std::is_invocable_r_v<RetType, FunctorType&, ParamTypes...>;

template<typename FunctorType, typename = void>
struct THasIsSet : std::false_type
{
};

template<typename FunctorType>
struct THasIsSet<FunctorType, std::void_t<decltype(std::declval<const FunctorType&>().IsSet())>> : std::true_type
{
};

/** Null function pointers and unset functions make an unset function rather than one that crashes when called. */
template<typename FunctorType>
bool IsNullFunctor(const FunctorType& Functor)
{
	if constexpr (std::is_pointer_v<FunctorType> || std::is_member_pointer_v<FunctorType>)
	{
		return Functor == nullptr;
	}
	else if constexpr (THasIsSet<FunctorType>::value)
	{
		return !Functor.IsSet();
	}
	else
	{
		return false;
	}
}

template<typename RetType, typename... ParamTypes>
class ICallable
{
public:
	virtual ~ICallable() = default;
	virtual RetType Call(ParamTypes&&... Params) = 0;
};

template<typename RetType, typename... ParamTypes>
class ICopyableCallable : public ICallable<RetType, ParamTypes...>
{
public:
	virtual ICopyableCallable* Clone() const = 0;
};

template<typename FunctorType, typename InterfaceType, typename RetType, typename... ParamTypes>
class TCallable : public InterfaceType
{
public:
	template<typename InFunctorType>
	explicit TCallable(InFunctorType&& InFunctor)
		: Functor(Forward<InFunctorType>(InFunctor))
	{
	}

	RetType Call(ParamTypes&&... Params) override
	{
		return InvokeAs<RetType>(Functor, Forward<ParamTypes>(Params)...);
	}

protected:
	FunctorType Functor;
};

template<typename FunctorType, typename RetType, typename... ParamTypes>
class TCopyableCallable final : public TCallable<FunctorType, ICopyableCallable<RetType, ParamTypes...>, RetType, ParamTypes...>
{
	using Super = TCallable<FunctorType, ICopyableCallable<RetType, ParamTypes...>, RetType, ParamTypes...>;

public:
	using Super::Super;

	ICopyableCallable<RetType, ParamTypes...>* Clone() const override
	{
		return new TCopyableCallable(this->Functor);
	}
};

template<typename FunctorType, typename RetType, typename... ParamTypes>
class TMoveOnlyCallable final : public TCallable<FunctorType, ICallable<RetType, ParamTypes...>, RetType, ParamTypes...>
{
	using Super = TCallable<FunctorType, ICallable<RetType, ParamTypes...>, RetType, ParamTypes...>;

public:
	using Super::Super;
};

/** What TFunction and TUniqueFunction share: the owned callable and the call. */
template<typename InterfaceType, typename RetType, typename... ParamTypes>
class TFunctionStorage
{
public:
	/** Calls the function, which must be set. */
	RetType operator()(ParamTypes... Params) const
	{
		check(Callable.IsValid());
		return Callable->Call(Forward<ParamTypes>(Params)...);
	}

	bool IsSet() const
	{
		return Callable.IsValid();
	}

	explicit operator bool() const
	{
		return Callable.IsValid();
	}

	void Reset()
	{
		Callable.Reset();
	}

protected:
	TUniquePtr<InterfaceType> Callable;
};
} // namespace UE::Function::Private

/** A copyable owner of any callable with this signature. */
template<typename RetType, typename... ParamTypes>
class TFunction<RetType(ParamTypes...)> : public UE::Function::Private::TFunctionStorage<UE::Function::Private::ICopyableCallable<RetType, ParamTypes...>, RetType, ParamTypes...>
{
	template<typename FunctorType>
	using TCallableFor = UE::Function::Private::TCopyableCallable<std::decay_t<FunctorType>, RetType, ParamTypes...>;

public:
	TFunction() = default;

	TFunction(std::nullptr_t)
	{
	}

	template<typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TFunction> && std::is_copy_constructible_v<std::decay_t<FunctorType>> && UE::Function::Private::TIsCallableAs_V<std::decay_t<FunctorType>, RetType, ParamTypes...>, int> = 0>
	TFunction(FunctorType&& InFunctor)
	{
		if (!UE::Function::Private::IsNullFunctor(InFunctor))
		{
			this->Callable.Reset(new TCallableFor<FunctorType>(Forward<FunctorType>(InFunctor)));
		}
	}

	TFunction(const TFunction& InOther)
	{
		if (InOther.Callable.IsValid())
		{
			this->Callable.Reset(InOther.Callable->Clone());
		}
	}

	TFunction(TFunction&&) = default;

	TFunction& operator=(TFunction InOther)
	{
		this->Callable = MoveTemp(InOther.Callable);
		return *this;
	}

	friend bool operator==(const TFunction& InFunction, std::nullptr_t)
	{
		return !InFunction.IsSet();
	}

	friend bool operator!=(const TFunction& InFunction, std::nullptr_t)
	{
		return InFunction.IsSet();
	}
};

/** A move-only owner of any callable with this signature; accepts move-only lambdas. */
template<typename RetType, typename... ParamTypes>
class TUniqueFunction<RetType(ParamTypes...)> : public UE::Function::Private::TFunctionStorage<UE::Function::Private::ICallable<RetType, ParamTypes...>, RetType, ParamTypes...>
{
	template<typename FunctorType>
	using TCallableFor = UE::Function::Private::TMoveOnlyCallable<std::decay_t<FunctorType>, RetType, ParamTypes...>;

public:
	TUniqueFunction() = default;

	TUniqueFunction(std::nullptr_t)
	{
	}

	template<typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TUniqueFunction> && UE::Function::Private::TIsCallableAs_V<std::decay_t<FunctorType>, RetType, ParamTypes...>, int> = 0>
	TUniqueFunction(FunctorType&& InFunctor)
	{
		if (!UE::Function::Private::IsNullFunctor(InFunctor))
		{
			this->Callable.Reset(new TCallableFor<FunctorType>(Forward<FunctorType>(InFunctor)));
		}
	}

	TUniqueFunction(TUniqueFunction&&) = default;
	TUniqueFunction& operator=(TUniqueFunction&&) = default;

	friend bool operator==(const TUniqueFunction& InFunction, std::nullptr_t)
	{
		return !InFunction.IsSet();
	}

	friend bool operator!=(const TUniqueFunction& InFunction, std::nullptr_t)
	{
		return InFunction.IsSet();
	}
};

/**
 * A non-owning reference to a callable, for parameters only: the callable must outlive every
 * call, so never store one.
 */
template<typename RetType, typename... ParamTypes>
class TFunctionRef<RetType(ParamTypes...)>
{
public:
	template<typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TFunctionRef> && UE::Function::Private::TIsCallableAs_V<std::remove_reference_t<FunctorType>, RetType, ParamTypes...>, int> = 0>
	TFunctionRef(FunctorType&& InFunctor)
		: Callable(const_cast<void*>(static_cast<const void*>(std::addressof(InFunctor)))),
		  Trampoline(&CallFunctor<std::remove_reference_t<FunctorType>>)
	{
	}

	RetType operator()(ParamTypes... Params) const
	{
		return Trampoline(Callable, Forward<ParamTypes>(Params)...);
	}

private:
	template<typename FunctorType>
	static RetType CallFunctor(void* InCallable, ParamTypes&&... Params)
	{
		return UE::Function::Private::InvokeAs<RetType>(*static_cast<FunctorType*>(InCallable), Forward<ParamTypes>(Params)...);
	}

	void* Callable;
	RetType (*Trampoline)(void*, ParamTypes&&...);
};
