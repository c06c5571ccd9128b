#pragma once

#include "CoreTypes.h"
#include "Templates/SharedPointerFwd.h"
#include "Templates/UnrealTemplate.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

// Reference-counted pointers with the engine's names and rules. Counting is atomic in both modes,
// so every pointer is safe to copy, release and pin from any thread; the mode only keeps the
// pointer types apart, as in the engine.

namespace UE::SharedPointer::Private
{
/**
 * Counts the strong and weak references to one object. The strong references together hold
 * one weak reference, so the counter outlives its object until the last weak pointer lets go.
 */
class FReferenceController
{
public:
	FReferenceController() = default;
	FReferenceController(const FReferenceController&) = delete;
	FReferenceController& operator=(const FReferenceController&) = delete;

	void AddSharedReference()
	{
		SharedCount.fetch_add(1, std::memory_order_relaxed);
	}

	/** Adds a strong reference only while the object is alive: what makes a weak pointer's Pin safe. */
	bool ConditionallyAddSharedReference()
	{
		int32 Count = SharedCount.load(std::memory_order_relaxed);
		while (Count != 0)
		{
			if (SharedCount.compare_exchange_weak(Count, Count + 1, std::memory_order_acquire, std::memory_order_relaxed))
			{
				return true;
			}
		}
		return false;
	}

	void ReleaseSharedReference()
	{
		if (SharedCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			DestroyObject();
			ReleaseWeakReference();
		}
	}

	void AddWeakReference()
	{
		WeakCount.fetch_add(1, std::memory_order_relaxed);
	}

	void ReleaseWeakReference()
	{
		if (WeakCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			delete this;
		}
	}

	int32 GetSharedReferenceCount() const
	{
		return SharedCount.load(std::memory_order_acquire);
	}

protected:
	virtual ~FReferenceController() = default;
	virtual void DestroyObject() = 0;

private:
	std::atomic<int32> SharedCount{1};
	std::atomic<int32> WeakCount{1};
};

struct FDefaultDeleter
{
	template<typename ObjectType>
	void operator()(ObjectType* Object) const
	{
		delete Object;
	}
};

template<typename ObjectType, typename DeleterType>
class TReferenceControllerWithDeleter final : public FReferenceController
{
public:
	TReferenceControllerWithDeleter(ObjectType* InObject, DeleterType&& InDeleter)
		: Object(InObject), Deleter(MoveTemp(InDeleter))
	{
	}

private:
	void DestroyObject() override
	{
		Deleter(Object);
	}

	ObjectType* Object;
	DeleterType Deleter;
};

/** Holds the object in the same allocation as its counts (MakeShared). */
template<typename ObjectType>
class TIntrusiveReferenceController final : public FReferenceController
{
	using StoredType = std::remove_cv_t<ObjectType>;

public:
	template<typename... ArgTypes>
	explicit TIntrusiveReferenceController(ArgTypes&&... Args)
	{
		::new (static_cast<void*>(Storage)) StoredType(Forward<ArgTypes>(Args)...);
	}

	StoredType* GetObjectPtr()
	{
		return std::launder(reinterpret_cast<StoredType*>(Storage));
	}

private:
	void DestroyObject() override
	{
		GetObjectPtr()->~StoredType();
	}

	alignas(StoredType) unsigned char Storage[sizeof(StoredType)];
};

/** Marks the constructors that take over a reference already counted for them. */
struct FAdoptReference
{
};

/** Marks the constructors that add a reference to an existing count. */
struct FShareReference
{
};

template<typename DeleterType, typename ObjectType>
inline constexpr bool TIsDeleterFor_V = std::is_invocable_v<std::decay_t<DeleterType>&, ObjectType*>;

template<typename ObjectType>
struct TRawPtrProxy
{
	ObjectType* Object;
};

template<typename ObjectType, typename DeleterType>
struct TRawPtrProxyWithDeleter
{
	ObjectType* Object;
	DeleterType Deleter;
};

/** Points an object's TSharedFromThis at its new owner; objects without that base are left alone. */
template<ESPMode Mode, typename ObjectType, typename OtherType>
void EnableSharedFromThis(const TSharedFromThis<OtherType, Mode>* InShareable, ObjectType* InObject, FReferenceController* InController)
{
	if (InShareable)
	{
		InShareable->UpdateWeakReferenceInternal(InController, const_cast<std::remove_cv_t<ObjectType>*>(InObject));
	}
}

template<ESPMode Mode>
void EnableSharedFromThis(...)
{
}

template<typename ObjectType, typename DeleterType>
FReferenceController* NewController(ObjectType* InObject, DeleterType&& InDeleter)
{
	using FController = TReferenceControllerWithDeleter<ObjectType, std::decay_t<DeleterType>>;
	return new FController(InObject, std::decay_t<DeleterType>(Forward<DeleterType>(InDeleter)));
}
} // namespace UE::SharedPointer::Private

/** A shared pointer that is never null. */
template<typename ObjectType, ESPMode Mode>
class TSharedRef
{
	using FReferenceController = UE::SharedPointer::Private::FReferenceController;

public:
	using ElementType = ObjectType;

	/** Takes ownership of an object made with new; the pointer must not be null. */
	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	explicit TSharedRef(OtherType* InObject)
		: TSharedRef(InObject, UE::SharedPointer::Private::FDefaultDeleter())
	{
	}

	/** Takes ownership of an object that InDeleter destroys when the last strong reference goes. */
	template<typename OtherType, typename DeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*> && UE::SharedPointer::Private::TIsDeleterFor_V<DeleterType, OtherType>, int> = 0>
	TSharedRef(OtherType* InObject, DeleterType&& InDeleter)
		: Object(InObject)
	{
		check(InObject != nullptr);
		Controller = UE::SharedPointer::Private::NewController(InObject, Forward<DeleterType>(InDeleter));
		UE::SharedPointer::Private::EnableSharedFromThis<Mode>(InObject, InObject, Controller);
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedRef(const UE::SharedPointer::Private::TRawPtrProxy<OtherType>& InProxy)
		: TSharedRef(InProxy.Object)
	{
	}

	template<typename OtherType, typename DeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedRef(const UE::SharedPointer::Private::TRawPtrProxyWithDeleter<OtherType, DeleterType>& InProxy)
		: TSharedRef(InProxy.Object, CopyTemp(InProxy.Deleter))
	{
	}

	TSharedRef(const TSharedRef& InOther)
		: Object(InOther.Object), Controller(InOther.Controller)
	{
		Controller->AddSharedReference();
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedRef(const TSharedRef<OtherType, Mode>& InOther)
		: Object(&InOther.Get()), Controller(InOther.GetReferenceControllerInternal())
	{
		Controller->AddSharedReference();
	}

	/** Shares ownership with InOther but points at InObject (used by the casts). */
	template<typename OtherType>
	TSharedRef(const TSharedRef<OtherType, Mode>& InOther, ObjectType* InObject)
		: Object(InObject), Controller(InOther.GetReferenceControllerInternal())
	{
		check(InObject != nullptr);
		Controller->AddSharedReference();
	}

	TSharedRef(ObjectType* InObject, FReferenceController* InController, UE::SharedPointer::Private::FAdoptReference)
		: Object(InObject), Controller(InController)
	{
	}

	~TSharedRef()
	{
		Controller->ReleaseSharedReference();
	}

	/** Assignment copies; a shared reference is never emptied, so there is no moving from one. */
	TSharedRef& operator=(const TSharedRef& InOther)
	{
		TSharedRef Copy(InOther);
		::Swap(Object, Copy.Object);
		::Swap(Controller, Copy.Controller);
		return *this;
	}

	ObjectType& Get() const
	{
		return *Object;
	}

	ObjectType& operator*() const
	{
		return *Object;
	}

	ObjectType* operator->() const
	{
		return Object;
	}

	/** Always true; present so that code can treat shared references and pointers alike. */
	bool IsValid() const
	{
		return true;
	}

	int32 GetSharedReferenceCount() const
	{
		return Controller->GetSharedReferenceCount();
	}

	bool IsUnique() const
	{
		return GetSharedReferenceCount() == 1;
	}

	TSharedPtr<ObjectType, Mode> ToSharedPtr() const
	{
		return TSharedPtr<ObjectType, Mode>(*this);
	}

	TWeakPtr<ObjectType, Mode> ToWeakPtr() const
	{
		return TWeakPtr<ObjectType, Mode>(*this);
	}

	FReferenceController* GetReferenceControllerInternal() const
	{
		return Controller;
	}

private:
	ObjectType* Object;
	FReferenceController* Controller;
};

/** A shared pointer that may be null. */
template<typename ObjectType, ESPMode Mode>
class TSharedPtr
{
	using FReferenceController = UE::SharedPointer::Private::FReferenceController;

public:
	using ElementType = ObjectType;

	TSharedPtr() = default;

	TSharedPtr(std::nullptr_t)
	{
	}

	/** Takes ownership of an object made with new (null gives an empty pointer). */
	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	explicit TSharedPtr(OtherType* InObject)
		: TSharedPtr(InObject, UE::SharedPointer::Private::FDefaultDeleter())
	{
	}

	template<typename OtherType, typename DeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*> && UE::SharedPointer::Private::TIsDeleterFor_V<DeleterType, OtherType>, int> = 0>
	TSharedPtr(OtherType* InObject, DeleterType&& InDeleter)
		: Object(InObject)
	{
		if (InObject)
		{
			Controller = UE::SharedPointer::Private::NewController(InObject, Forward<DeleterType>(InDeleter));
			UE::SharedPointer::Private::EnableSharedFromThis<Mode>(InObject, InObject, Controller);
		}
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const UE::SharedPointer::Private::TRawPtrProxy<OtherType>& InProxy)
		: TSharedPtr(InProxy.Object)
	{
	}

	template<typename OtherType, typename DeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const UE::SharedPointer::Private::TRawPtrProxyWithDeleter<OtherType, DeleterType>& InProxy)
		: TSharedPtr(InProxy.Object, CopyTemp(InProxy.Deleter))
	{
	}

	TSharedPtr(const TSharedPtr& InOther)
		: TSharedPtr(InOther.Object, InOther.Controller, UE::SharedPointer::Private::FShareReference())
	{
	}

	TSharedPtr(TSharedPtr&& InOther)
		: Object(InOther.Object), Controller(InOther.Controller)
	{
		InOther.Object = nullptr;
		InOther.Controller = nullptr;
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& InOther)
		: TSharedPtr(InOther.Get(), InOther.GetReferenceControllerInternal(), UE::SharedPointer::Private::FShareReference())
	{
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(TSharedPtr<OtherType, Mode>&& InOther)
		: Object(InOther.Get()), Controller(InOther.ReleaseReferenceControllerInternal())
	{
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TSharedPtr(const TSharedRef<OtherType, Mode>& InOther)
		: TSharedPtr(&InOther.Get(), InOther.GetReferenceControllerInternal(), UE::SharedPointer::Private::FShareReference())
	{
	}

	/** Shares ownership with InOther but points at InObject (used by the casts). */
	template<typename OtherType>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& InOther, ObjectType* InObject)
		: TSharedPtr(InObject, InOther.GetReferenceControllerInternal(), UE::SharedPointer::Private::FShareReference())
	{
	}

	template<typename OtherType>
	TSharedPtr(const TSharedRef<OtherType, Mode>& InOther, ObjectType* InObject)
		: TSharedPtr(InObject, InOther.GetReferenceControllerInternal(), UE::SharedPointer::Private::FShareReference())
	{
	}

	TSharedPtr(ObjectType* InObject, FReferenceController* InController, UE::SharedPointer::Private::FAdoptReference)
		: Object(InObject), Controller(InController)
	{
	}

	~TSharedPtr()
	{
		if (Controller)
		{
			Controller->ReleaseSharedReference();
		}
	}

	/** One assignment for copies, moves, conversions, null and MakeShareable. */
	TSharedPtr& operator=(TSharedPtr InOther)
	{
		::Swap(Object, InOther.Object);
		::Swap(Controller, InOther.Controller);
		return *this;
	}

	ObjectType* Get() const
	{
		return Object;
	}

	bool IsValid() const
	{
		return Object != nullptr;
	}

	explicit operator bool() const
	{
		return Object != nullptr;
	}

	std::add_lvalue_reference_t<ObjectType> operator*() const
	{
		check(IsValid());
		return *Object;
	}

	ObjectType* operator->() const
	{
		check(IsValid());
		return Object;
	}

	void Reset()
	{
		*this = TSharedPtr();
	}

	/** The same object as a shared reference; the pointer must not be null. */
	TSharedRef<ObjectType, Mode> ToSharedRef() const
	{
		check(IsValid());
		Controller->AddSharedReference();
		return TSharedRef<ObjectType, Mode>(Object, Controller, UE::SharedPointer::Private::FAdoptReference());
	}

	int32 GetSharedReferenceCount() const
	{
		return Controller ? Controller->GetSharedReferenceCount() : 0;
	}

	bool IsUnique() const
	{
		return GetSharedReferenceCount() == 1;
	}

	FReferenceController* GetReferenceControllerInternal() const
	{
		return Controller;
	}

	FReferenceController* ReleaseReferenceControllerInternal()
	{
		FReferenceController* Released = Controller;
		Object = nullptr;
		Controller = nullptr;
		return Released;
	}

private:
	TSharedPtr(ObjectType* InObject, FReferenceController* InController, UE::SharedPointer::Private::FShareReference)
		: Object(InController ? InObject : nullptr), Controller(InController)
	{
		if (Controller)
		{
			Controller->AddSharedReference();
		}
	}

	ObjectType* Object = nullptr;
	FReferenceController* Controller = nullptr;
};

/** Observes an object owned by shared pointers without keeping it alive; Pin it to use it. */
template<typename ObjectType, ESPMode Mode>
class TWeakPtr
{
	using FReferenceController = UE::SharedPointer::Private::FReferenceController;

public:
	using ElementType = ObjectType;

	TWeakPtr() = default;

	TWeakPtr(std::nullptr_t)
	{
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TSharedRef<OtherType, Mode>& InShared)
		: TWeakPtr(&InShared.Get(), InShared.GetReferenceControllerInternal())
	{
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& InShared)
		: TWeakPtr(InShared.Get(), InShared.GetReferenceControllerInternal())
	{
	}

	TWeakPtr(const TWeakPtr& InOther)
		: TWeakPtr(InOther.Object, InOther.Controller)
	{
	}

	TWeakPtr(TWeakPtr&& InOther)
		: Object(InOther.Object), Controller(InOther.Controller)
	{
		InOther.Object = nullptr;
		InOther.Controller = nullptr;
	}

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& InOther)
		: TWeakPtr(InOther.GetObjectInternal(), InOther.GetReferenceControllerInternal())
	{
	}

	/** Observes InObject through InController (how TSharedFromThis learns its owner). */
	TWeakPtr(ObjectType* InObject, FReferenceController* InController)
		: Object(InController ? InObject : nullptr), Controller(InController)
	{
		if (Controller)
		{
			Controller->AddWeakReference();
		}
	}

	~TWeakPtr()
	{
		if (Controller)
		{
			Controller->ReleaseWeakReference();
		}
	}

	TWeakPtr& operator=(TWeakPtr InOther)
	{
		::Swap(Object, InOther.Object);
		::Swap(Controller, InOther.Controller);
		return *this;
	}

	/** A strong pointer to the object, or null once it is gone. Safe on any thread. */
	TSharedPtr<ObjectType, Mode> Pin() const
	{
		if (Controller && Controller->ConditionallyAddSharedReference())
		{
			return TSharedPtr<ObjectType, Mode>(Object, Controller, UE::SharedPointer::Private::FAdoptReference());
		}
		return TSharedPtr<ObjectType, Mode>();
	}

	/** Whether the object is still alive; it may die right after, so Pin to use it. */
	bool IsValid() const
	{
		return Controller && Controller->GetSharedReferenceCount() > 0;
	}

	void Reset()
	{
		*this = TWeakPtr();
	}

	ObjectType* GetObjectInternal() const
	{
		return Object;
	}

	FReferenceController* GetReferenceControllerInternal() const
	{
		return Controller;
	}

private:
	ObjectType* Object = nullptr;
	FReferenceController* Controller = nullptr;
};

/**
 * Base for objects that hand out shared pointers to themselves. The self-reference is set when
 * the first shared pointer or reference takes ownership (MakeShared, MakeShareable or a
 * constructor), so AsShared is valid only from then on and never in the destructor.
 */
template<typename ObjectType, ESPMode Mode>
class TSharedFromThis
{
public:
	TSharedRef<ObjectType, Mode> AsShared()
	{
		TSharedPtr<ObjectType, Mode> Shared = WeakThis.Pin();
		check(Shared.Get() == this);
		return Shared.ToSharedRef();
	}

	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		TSharedPtr<const ObjectType, Mode> Shared = WeakThis.Pin();
		check(Shared.Get() == this);
		return Shared.ToSharedRef();
	}

	TWeakPtr<ObjectType, Mode> AsWeak()
	{
		return WeakThis;
	}

	TWeakPtr<const ObjectType, Mode> AsWeak() const
	{
		return WeakThis;
	}

	/** Whether a shared pointer owns this object at the moment. */
	bool DoesSharedInstanceExist() const
	{
		return WeakThis.IsValid();
	}

	/** Called by the shared pointers when they take ownership; not for other callers. */
	template<typename OtherType>
	void UpdateWeakReferenceInternal(UE::SharedPointer::Private::FReferenceController* InController, OtherType* InObject) const
	{
		if (!WeakThis.IsValid())
		{
			WeakThis = TWeakPtr<ObjectType, Mode>(static_cast<ObjectType*>(InObject), InController);
		}
	}

protected:
	TSharedFromThis() = default;

	// A copy is another object, owned (or not) on its own: it never takes over the self-reference.
	TSharedFromThis(const TSharedFromThis&)
	{
	}

	TSharedFromThis& operator=(const TSharedFromThis&)
	{
		return *this;
	}

	~TSharedFromThis() = default;

	/** AsShared, cast to the calling class: `SharedThis(this)`. */
	template<typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		return TSharedRef<OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}

	template<typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* ThisPtr)
	{
		return TSharedRef<const OtherType, Mode>(ThisPtr->AsShared(), ThisPtr);
	}

private:
	mutable TWeakPtr<ObjectType, Mode> WeakThis;
};

/** Makes the object and its reference counts in one allocation. */
template<typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
[[nodiscard]] TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	auto* Controller = new UE::SharedPointer::Private::TIntrusiveReferenceController<ObjectType>(Forward<ArgTypes>(Args)...);
	ObjectType* Object = Controller->GetObjectPtr();
	UE::SharedPointer::Private::EnableSharedFromThis<Mode>(Object, Object, Controller);
	return TSharedRef<ObjectType, Mode>(Object, Controller, UE::SharedPointer::Private::FAdoptReference());
}

/** Wraps an object made with new for a shared pointer or reference to own: `TSharedPtr<T> P = MakeShareable(new T)`. */
template<typename ObjectType>
[[nodiscard]] UE::SharedPointer::Private::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject)
{
	return UE::SharedPointer::Private::TRawPtrProxy<ObjectType>{InObject};
}

/** As MakeShareable, with InDeleter called in place of delete when the last strong reference goes. */
template<typename ObjectType, typename DeleterType>
[[nodiscard]] UE::SharedPointer::Private::TRawPtrProxyWithDeleter<ObjectType, std::decay_t<DeleterType>> MakeShareable(ObjectType* InObject, DeleterType&& InDeleter)
{
	return UE::SharedPointer::Private::TRawPtrProxyWithDeleter<ObjectType, std::decay_t<DeleterType>>{InObject, Forward<DeleterType>(InDeleter)};
}

template<typename CastToType, typename CastFromType, ESPMode Mode>
TSharedRef<CastToType, Mode> StaticCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, static_cast<CastToType*>(&InSharedRef.Get()));
}

template<typename CastToType, typename CastFromType, ESPMode Mode>
TSharedPtr<CastToType, Mode> StaticCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return TSharedPtr<CastToType, Mode>(InSharedPtr, static_cast<CastToType*>(InSharedPtr.Get()));
}

template<typename CastToType, typename CastFromType, ESPMode Mode>
TSharedRef<CastToType, Mode> ConstCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, const_cast<CastToType*>(&InSharedRef.Get()));
}

template<typename CastToType, typename CastFromType, ESPMode Mode>
TSharedPtr<CastToType, Mode> ConstCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	return TSharedPtr<CastToType, Mode>(InSharedPtr, const_cast<CastToType*>(InSharedPtr.Get()));
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator==(const TSharedPtr<TypeA, Mode>& InA, const TSharedPtr<TypeB, Mode>& InB)
{
	return InA.Get() == InB.Get();
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator==(const TSharedRef<TypeA, Mode>& InA, const TSharedRef<TypeB, Mode>& InB)
{
	return &InA.Get() == &InB.Get();
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator==(const TSharedPtr<TypeA, Mode>& InA, const TSharedRef<TypeB, Mode>& InB)
{
	return InA.Get() == &InB.Get();
}

template<typename ObjectType, ESPMode Mode>
bool operator==(const TSharedPtr<ObjectType, Mode>& InA, std::nullptr_t)
{
	return !InA.IsValid();
}

template<typename ObjectType, ESPMode Mode>
bool operator==(std::nullptr_t, const TSharedPtr<ObjectType, Mode>& InB)
{
	return !InB.IsValid();
}

// C++17 derives neither != from == nor the swapped operands.
template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator!=(const TSharedPtr<TypeA, Mode>& InA, const TSharedPtr<TypeB, Mode>& InB)
{
	return !(InA == InB);
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator!=(const TSharedRef<TypeA, Mode>& InA, const TSharedRef<TypeB, Mode>& InB)
{
	return !(InA == InB);
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator==(const TSharedRef<TypeA, Mode>& InA, const TSharedPtr<TypeB, Mode>& InB)
{
	return InB == InA;
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator!=(const TSharedPtr<TypeA, Mode>& InA, const TSharedRef<TypeB, Mode>& InB)
{
	return !(InA == InB);
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator!=(const TSharedRef<TypeA, Mode>& InA, const TSharedPtr<TypeB, Mode>& InB)
{
	return !(InB == InA);
}

template<typename ObjectType, ESPMode Mode>
bool operator!=(const TSharedPtr<ObjectType, Mode>& InA, std::nullptr_t)
{
	return InA.IsValid();
}

template<typename ObjectType, ESPMode Mode>
bool operator!=(std::nullptr_t, const TSharedPtr<ObjectType, Mode>& InB)
{
	return InB.IsValid();
}

/** Two weak pointers are equal when they observe the same live object, or are both expired. */
template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator==(const TWeakPtr<TypeA, Mode>& InA, const TWeakPtr<TypeB, Mode>& InB)
{
	return InA.Pin().Get() == InB.Pin().Get();
}

template<typename TypeA, typename TypeB, ESPMode Mode>
bool operator!=(const TWeakPtr<TypeA, Mode>& InA, const TWeakPtr<TypeB, Mode>& InB)
{
	return !(InA == InB);
}
