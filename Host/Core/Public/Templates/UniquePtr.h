#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <cstddef>
#include <type_traits>

template<typename ObjectType>
struct TDefaultDelete
{
	TDefaultDelete() = default;

	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TDefaultDelete(const TDefaultDelete<OtherType>&)
	{
	}

	void operator()(ObjectType* Object) const
	{
		static_assert(sizeof(ObjectType) > 0, "Cannot delete an incomplete type");
		delete Object;
	}
};

/** Sole owner of an object; move-only. */
template<typename ObjectType, typename DeleterType = TDefaultDelete<ObjectType>>
class TUniquePtr
{
public:
	using ElementType = ObjectType;

	TUniquePtr() = default;

	TUniquePtr(std::nullptr_t)
	{
	}

	/** Takes ownership of an object made with new. */
	template<typename OtherType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	explicit TUniquePtr(OtherType* InObject)
		: Object(InObject)
	{
	}

	TUniquePtr(TUniquePtr&& InOther)
		: Object(InOther.Release()), Deleter(MoveTemp(InOther.Deleter))
	{
	}

	template<typename OtherType, typename OtherDeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TUniquePtr(TUniquePtr<OtherType, OtherDeleterType>&& InOther)
		: Object(InOther.Release()), Deleter(MoveTemp(InOther.GetDeleter()))
	{
	}

	TUniquePtr(const TUniquePtr&) = delete;
	TUniquePtr& operator=(const TUniquePtr&) = delete;

	~TUniquePtr()
	{
		Reset();
	}

	TUniquePtr& operator=(TUniquePtr&& InOther)
	{
		if (this != &InOther)
		{
			Reset(InOther.Release());
			Deleter = MoveTemp(InOther.Deleter);
		}
		return *this;
	}

	template<typename OtherType, typename OtherDeleterType, std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>, int> = 0>
	TUniquePtr& operator=(TUniquePtr<OtherType, OtherDeleterType>&& InOther)
	{
		Reset(InOther.Release());
		Deleter = MoveTemp(InOther.GetDeleter());
		return *this;
	}

	TUniquePtr& operator=(std::nullptr_t)
	{
		Reset();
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

	ObjectType& operator*() const
	{
		check(IsValid());
		return *Object;
	}

	ObjectType* operator->() const
	{
		check(IsValid());
		return Object;
	}

	/** Gives up ownership without destroying the object. */
	[[nodiscard]] ObjectType* Release()
	{
		ObjectType* Released = Object;
		Object = nullptr;
		return Released;
	}

	/** Destroys the owned object, if any, and takes InNewObject instead. */
	void Reset(ObjectType* InNewObject = nullptr)
	{
		ObjectType* Old = Object;
		Object = InNewObject;
		if (Old)
		{
			Deleter(Old);
		}
	}

	DeleterType& GetDeleter()
	{
		return Deleter;
	}

private:
	ObjectType* Object = nullptr;
	[[no_unique_address]] DeleterType Deleter;
};

template<typename TypeA, typename DeleterA, typename TypeB, typename DeleterB>
bool operator==(const TUniquePtr<TypeA, DeleterA>& InA, const TUniquePtr<TypeB, DeleterB>& InB)
{
	return InA.Get() == InB.Get();
}

template<typename ObjectType, typename DeleterType>
bool operator==(const TUniquePtr<ObjectType, DeleterType>& InA, std::nullptr_t)
{
	return !InA.IsValid();
}

// C++17 derives neither != from == nor the swapped operands.
template<typename ObjectType, typename DeleterType>
bool operator==(std::nullptr_t, const TUniquePtr<ObjectType, DeleterType>& InB)
{
	return !InB.IsValid();
}

template<typename TypeA, typename DeleterA, typename TypeB, typename DeleterB>
bool operator!=(const TUniquePtr<TypeA, DeleterA>& InA, const TUniquePtr<TypeB, DeleterB>& InB)
{
	return !(InA == InB);
}

template<typename ObjectType, typename DeleterType>
bool operator!=(const TUniquePtr<ObjectType, DeleterType>& InA, std::nullptr_t)
{
	return InA.IsValid();
}

template<typename ObjectType, typename DeleterType>
bool operator!=(std::nullptr_t, const TUniquePtr<ObjectType, DeleterType>& InB)
{
	return InB.IsValid();
}

template<typename ObjectType, typename... ArgTypes>
[[nodiscard]] TUniquePtr<ObjectType> MakeUnique(ArgTypes&&... Args)
{
	return TUniquePtr<ObjectType>(new ObjectType(Forward<ArgTypes>(Args)...));
}
