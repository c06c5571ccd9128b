#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"

#include <initializer_list>
#include <type_traits>

/**
 * A non-owning view of contiguous elements: a pointer and a count. It does not keep the
 * elements alive; a view of an array is valid until the array changes size.
 */
template<typename InElementType, typename InSizeType = int32>
class TArrayView
{
public:
	using ElementType = InElementType;
	using SizeType = InSizeType;

	TArrayView() = default;

	TArrayView(ElementType* InData, SizeType InCount)
		: DataPtr(InData), ArrayNum(InCount)
	{
		check(ArrayNum >= 0 && (DataPtr != nullptr || ArrayNum == 0));
	}

	/** Views an array whose elements convert to this view's by qualification (T to const T). */
	template<typename OtherElementType, typename OtherAllocatorType, std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	TArrayView(TArray<OtherElementType, OtherAllocatorType>& Other)
		: DataPtr(Other.GetData()), ArrayNum(static_cast<SizeType>(Other.Num()))
	{
	}

	template<typename OtherElementType, typename OtherAllocatorType, std::enable_if_t<std::is_convertible_v<const OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	TArrayView(const TArray<OtherElementType, OtherAllocatorType>& Other)
		: DataPtr(Other.GetData()), ArrayNum(static_cast<SizeType>(Other.Num()))
	{
	}

	template<typename OtherElementType, typename OtherSizeType, std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	TArrayView(const TArrayView<OtherElementType, OtherSizeType>& Other)
		: DataPtr(Other.GetData()), ArrayNum(static_cast<SizeType>(Other.Num()))
	{
	}

	/** Views an initializer list; only valid within the full expression that made the list. */
	template<typename ListElementType = ElementType, std::enable_if_t<std::is_const_v<ListElementType>, int> = 0>
	TArrayView(std::initializer_list<std::remove_const_t<ListElementType>> InitList)
		: DataPtr(InitList.begin()), ArrayNum(static_cast<SizeType>(InitList.size()))
	{
	}

	FORCEINLINE ElementType* GetData() const
	{
		return DataPtr;
	}

	FORCEINLINE SizeType Num() const
	{
		return ArrayNum;
	}

	FORCEINLINE bool IsEmpty() const
	{
		return ArrayNum == 0;
	}

	FORCEINLINE bool IsValidIndex(SizeType Index) const
	{
		return Index >= 0 && Index < ArrayNum;
	}

	FORCEINLINE ElementType& operator[](SizeType Index) const
	{
		check(IsValidIndex(Index));
		return DataPtr[Index];
	}

	/** The Count elements starting at Index. */
	TArrayView Slice(SizeType Index, SizeType Count) const
	{
		check(Index >= 0 && Count >= 0 && Index + Count <= ArrayNum);
		return TArrayView(DataPtr + Index, Count);
	}

	FORCEINLINE ElementType* begin() const
	{
		return DataPtr;
	}

	FORCEINLINE ElementType* end() const
	{
		return DataPtr + ArrayNum;
	}

private:
	ElementType* DataPtr = nullptr;
	SizeType ArrayNum = 0;
};

template<typename ElementType>
using TArrayView64 = TArrayView<ElementType, int64>;

template<typename ElementType>
TArrayView<ElementType> MakeArrayView(ElementType* Data, int32 Count)
{
	return TArrayView<ElementType>(Data, Count);
}

template<typename ElementType, typename AllocatorType>
TArrayView<ElementType> MakeArrayView(TArray<ElementType, AllocatorType>& Array)
{
	return TArrayView<ElementType>(Array);
}

template<typename ElementType, typename AllocatorType>
TArrayView<const ElementType> MakeArrayView(const TArray<ElementType, AllocatorType>& Array)
{
	return TArrayView<const ElementType>(Array);
}
