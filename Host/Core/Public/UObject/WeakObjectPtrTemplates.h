#pragma once

#include "CoreTypes.h"
#include "UObject/WeakObjectPtr.h"

#include <cstddef>
#include <type_traits>

/**
 * A typed weak reference to an object: Get() returns null once the object has been destroyed or
 * marked as garbage. The pointed-to type must be complete where the pointer is built or read.
 */
template<class T = UObject>
struct TWeakObjectPtr
{
	TWeakObjectPtr() = default;

	TWeakObjectPtr(std::nullptr_t)
	{
	}

	template<class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(U* InObject)
		: Weak(static_cast<const UObject*>(InObject))
	{
	}

	template<class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other)
		: Weak(Other.Weak)
	{
	}

	template<class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr& operator=(U* InObject)
	{
		Weak = FWeakObjectPtr(static_cast<const UObject*>(InObject));
		return *this;
	}

	T* Get() const
	{
		return static_cast<T*>(Weak.Get());
	}

	bool IsValid() const
	{
		return Weak.IsValid();
	}

	bool IsStale() const
	{
		return Weak.IsStale();
	}

	void Reset()
	{
		Weak.Reset();
	}

	explicit operator bool() const
	{
		return IsValid();
	}

	T* operator->() const
	{
		return Get();
	}

	T& operator*() const
	{
		return *Get();
	}

	template<class U>
	bool operator==(const TWeakObjectPtr<U>& Other) const
	{
		return Weak == Other.Weak;
	}

	template<class U>
	bool operator!=(const TWeakObjectPtr<U>& Other) const
	{
		return !(Weak == Other.Weak);
	}

private:
	template<class U>
	friend struct TWeakObjectPtr;

	FWeakObjectPtr Weak;
};
