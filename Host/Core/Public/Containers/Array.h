#pragma once

#include "CoreTypes.h"
#include "Containers/ContainerAllocationPolicies.h"
#include "Misc/CoreMiscDefines.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>

/**
 * A growable array of contiguous elements.
 *
 * Elements move when the array grows or when elements before them are inserted or removed, so
 * pointers and references into the array are valid only until the next change of its size.
 * The Uninitialized calls leave the new elements' memory as it is: the caller writes every one
 * of them before reading it. TArray<uint8> is the byte buffer throughout.
 */
template<typename InElementType, typename InAllocatorType = FDefaultAllocator>
class TArray
{
	template<typename OtherElementType, typename OtherAllocatorType>
	friend class TArray;

public:
	using ElementType = InElementType;
	using AllocatorType = InAllocatorType;
	using SizeType = typename InAllocatorType::SizeType;

	TArray() = default;

	TArray(std::initializer_list<ElementType> InitList)
	{
		CopyToEmpty(InitList.begin(), static_cast<SizeType>(InitList.size()));
	}

	TArray(const ElementType* Ptr, SizeType Count)
	{
		CopyToEmpty(Ptr, Count);
	}

	TArray(const TArray& Other)
	{
		CopyToEmpty(Other.Data, Other.ArrayNum);
	}

	TArray(TArray&& Other)
		: Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}

	/** Copies an array of another element type or size type, converting each element. */
	template<typename OtherElementType, typename OtherAllocatorType>
	explicit TArray(const TArray<OtherElementType, OtherAllocatorType>& Other)
	{
		Reserve(static_cast<SizeType>(Other.Num()));
		for (const OtherElementType& Element : Other)
		{
			Emplace(Element);
		}
	}

	~TArray()
	{
		DestructRange(0, ArrayNum);
		FreeData(Data);
	}

	TArray& operator=(const TArray& Other)
	{
		if (this != &Other)
		{
			DestructRange(0, ArrayNum);
			ArrayNum = 0;
			CopyToEmpty(Other.Data, Other.ArrayNum);
		}
		return *this;
	}

	TArray& operator=(TArray&& Other)
	{
		if (this != &Other)
		{
			DestructRange(0, ArrayNum);
			FreeData(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = 0;
			Other.ArrayMax = 0;
		}
		return *this;
	}

	TArray& operator=(std::initializer_list<ElementType> InitList)
	{
		DestructRange(0, ArrayNum);
		ArrayNum = 0;
		CopyToEmpty(InitList.begin(), static_cast<SizeType>(InitList.size()));
		return *this;
	}

	FORCEINLINE SizeType Num() const
	{
		return ArrayNum;
	}

	/** The number of elements the current allocation holds. */
	FORCEINLINE SizeType Max() const
	{
		return ArrayMax;
	}

	FORCEINLINE SizeType GetSlack() const
	{
		return ArrayMax - ArrayNum;
	}

	static constexpr uint32 GetTypeSize()
	{
		return sizeof(ElementType);
	}

	SIZE_T GetAllocatedSize() const
	{
		return static_cast<SIZE_T>(ArrayMax) * sizeof(ElementType);
	}

	FORCEINLINE bool IsEmpty() const
	{
		return ArrayNum == 0;
	}

	FORCEINLINE bool IsValidIndex(SizeType Index) const
	{
		return Index >= 0 && Index < ArrayNum;
	}

	FORCEINLINE ElementType* GetData()
	{
		return Data;
	}

	FORCEINLINE const ElementType* GetData() const
	{
		return Data;
	}

	FORCEINLINE ElementType& operator[](SizeType Index)
	{
		RangeCheck(Index);
		return Data[Index];
	}

	FORCEINLINE const ElementType& operator[](SizeType Index) const
	{
		RangeCheck(Index);
		return Data[Index];
	}

	/** The element IndexFromTheEnd places before the end; the array must hold it. */
	ElementType& Last(SizeType IndexFromTheEnd = 0)
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}

	const ElementType& Last(SizeType IndexFromTheEnd = 0) const
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}

	ElementType& Top()
	{
		return Last();
	}

	const ElementType& Top() const
	{
		return Last();
	}

	/** Removes the last element and returns it; the array must not be empty. */
	ElementType Pop(bool bAllowShrinking = true)
	{
		RangeCheck(0);
		ElementType Result = MoveTemp(Data[ArrayNum - 1]);
		RemoveAt(ArrayNum - 1, 1, bAllowShrinking);
		return Result;
	}

	void Push(const ElementType& Item)
	{
		Add(Item);
	}

	void Push(ElementType&& Item)
	{
		Add(MoveTemp(Item));
	}

	/** Constructs an element at the end from the arguments and returns its index. */
	template<typename... ArgsType>
	SizeType Emplace(ArgsType&&... Args)
	{
		const SizeType Index = ArrayNum;
		if (ArrayNum == ArrayMax)
		{
			// The arguments may refer into this array, so the new element is built before the old block goes.
			const SizeType NewMax = CalculateGrowth(NumAfterAdding(1));
			ElementType* NewData = AllocateData(NewMax);
			new (NewData + Index) ElementType(Forward<ArgsType>(Args)...);
			AdoptAllocation(NewData, NewMax);
		}
		else
		{
			new (Data + Index) ElementType(Forward<ArgsType>(Args)...);
		}
		++ArrayNum;
		return Index;
	}

	template<typename... ArgsType>
	ElementType& Emplace_GetRef(ArgsType&&... Args)
	{
		const SizeType Index = Emplace(Forward<ArgsType>(Args)...);
		return Data[Index];
	}

	FORCEINLINE SizeType Add(const ElementType& Item)
	{
		return Emplace(Item);
	}

	FORCEINLINE SizeType Add(ElementType&& Item)
	{
		return Emplace(MoveTemp(Item));
	}

	ElementType& Add_GetRef(const ElementType& Item)
	{
		const SizeType Index = Emplace(Item);
		return Data[Index];
	}

	ElementType& Add_GetRef(ElementType&& Item)
	{
		const SizeType Index = Emplace(MoveTemp(Item));
		return Data[Index];
	}

	/** Adds the item unless an equal one is present; returns the index of the item either way. */
	SizeType AddUnique(const ElementType& Item)
	{
		const SizeType Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(Item);
	}

	SizeType AddUnique(ElementType&& Item)
	{
		const SizeType Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(MoveTemp(Item));
	}

	/** Grows by Count elements whose memory is left as it is; returns the index of the first. */
	SizeType AddUninitialized(SizeType Count = 1)
	{
		check(Count >= 0);
		const SizeType Index = ArrayNum;
		ReserveForGrowth(NumAfterAdding(Count));
		ArrayNum += Count;
		return Index;
	}

	SizeType AddZeroed(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		ZeroRange(Index, Count);
		return Index;
	}

	/** Grows by Count value-initialised elements (zero for numbers). */
	SizeType AddDefaulted(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		DefaultConstructRange(Index, Count);
		return Index;
	}

	ElementType& AddDefaulted_GetRef()
	{
		const SizeType Index = AddDefaulted();
		return Data[Index];
	}

	void InsertUninitialized(SizeType Index, SizeType Count = 1)
	{
		check(Index >= 0 && Index <= ArrayNum && Count >= 0);
		OpenGap(Index, Count);
	}

	void InsertZeroed(SizeType Index, SizeType Count = 1)
	{
		InsertUninitialized(Index, Count);
		ZeroRange(Index, Count);
	}

	void InsertDefaulted(SizeType Index, SizeType Count = 1)
	{
		InsertUninitialized(Index, Count);
		DefaultConstructRange(Index, Count);
	}

	SizeType Insert(const ElementType& Item, SizeType Index)
	{
		ElementType Copy(Item);
		return Insert(MoveTemp(Copy), Index);
	}

	SizeType Insert(ElementType&& Item, SizeType Index)
	{
		InsertUninitialized(Index, 1);
		new (Data + Index) ElementType(MoveTemp(Item));
		return Index;
	}

	SizeType Insert(std::initializer_list<ElementType> InitList, SizeType Index)
	{
		return InsertCopies(InitList.begin(), static_cast<SizeType>(InitList.size()), Index);
	}

	SizeType Insert(const ElementType* Ptr, SizeType Count, SizeType Index)
	{
		return InsertCopies(Ptr, Count, Index);
	}

	template<typename OtherAllocatorType>
	SizeType Insert(const TArray<ElementType, OtherAllocatorType>& Items, SizeType Index)
	{
		return InsertCopies(Items.GetData(), static_cast<SizeType>(Items.Num()), Index);
	}

	template<typename OtherAllocatorType>
	void Append(const TArray<ElementType, OtherAllocatorType>& Source)
	{
		Append(Source.GetData(), static_cast<SizeType>(Source.Num()));
	}

	void Append(TArray&& Source)
	{
		if (ArrayNum == 0)
		{
			*this = MoveTemp(Source);
			return;
		}
		ReserveForGrowth(NumAfterAdding(Source.ArrayNum));
		RelocateElements(Data + ArrayNum, Source.Data, Source.ArrayNum);
		ArrayNum += Source.ArrayNum;
		Source.ArrayNum = 0;
	}

	void Append(const ElementType* Ptr, SizeType Count)
	{
		InsertCopies(Ptr, Count, ArrayNum);
	}

	void Append(std::initializer_list<ElementType> InitList)
	{
		InsertCopies(InitList.begin(), static_cast<SizeType>(InitList.size()), ArrayNum);
	}

	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}

	TArray& operator+=(TArray&& Other)
	{
		Append(MoveTemp(Other));
		return *this;
	}

	/** Removes Count elements starting at Index; later elements move down. */
	void RemoveAt(SizeType Index, SizeType Count = 1, bool bAllowShrinking = true)
	{
		check(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum);
		if (Count == 0)
		{
			return;
		}
		DestructRange(Index, Count);
		RelocateElements(Data + Index, Data + Index + Count, ArrayNum - Index - Count);
		ArrayNum -= Count;
		if (bAllowShrinking)
		{
			ShrinkIfWasteful();
		}
	}

	/** Removes Count elements starting at Index, filling the hole from the end; faster, but changes the order. */
	void RemoveAtSwap(SizeType Index, SizeType Count = 1, bool bAllowShrinking = true)
	{
		check(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum);
		DestructRange(Index, Count);
		const SizeType NumToMove = std::min(Count, ArrayNum - Index - Count);
		RelocateElements(Data + Index, Data + ArrayNum - NumToMove, NumToMove);
		ArrayNum -= Count;
		if (bAllowShrinking)
		{
			ShrinkIfWasteful();
		}
	}

	/** Removes every element equal to Item; returns how many went. */
	SizeType Remove(const ElementType& Item)
	{
		// Item may be one of the elements, and must survive the elements it is compared with.
		const ElementType Copy(Item);
		return RemoveAll([&Copy](const ElementType& Element)
			{
				return Element == Copy;
			});
	}

	/** Removes the first element equal to Item; returns 1 or 0. */
	SizeType RemoveSingle(const ElementType& Item)
	{
		const SizeType Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAt(Index);
		return 1;
	}

	/** Removes every element the predicate accepts, keeping the order of the others; returns how many went. */
	template<typename PredicateType>
	SizeType RemoveAll(const PredicateType& Predicate)
	{
		SizeType WriteIndex = 0;
		for (SizeType ReadIndex = 0; ReadIndex < ArrayNum; ++ReadIndex)
		{
			if (!Predicate(Data[ReadIndex]))
			{
				if (WriteIndex != ReadIndex)
				{
					Data[WriteIndex] = MoveTemp(Data[ReadIndex]);
				}
				++WriteIndex;
			}
		}
		const SizeType NumRemoved = ArrayNum - WriteIndex;
		DestructRange(WriteIndex, NumRemoved);
		ArrayNum = WriteIndex;
		return NumRemoved;
	}

	/** Removes all elements and sizes the allocation for Slack elements. */
	void Empty(SizeType Slack = 0)
	{
		DestructRange(0, ArrayNum);
		ArrayNum = 0;
		if (ArrayMax != Slack)
		{
			ResizeAllocation(Slack);
		}
	}

	/** Removes all elements and keeps the allocation if it holds NewSize elements. */
	void Reset(SizeType NewSize = 0)
	{
		if (NewSize <= ArrayMax)
		{
			DestructRange(0, ArrayNum);
			ArrayNum = 0;
		}
		else
		{
			Empty(NewSize);
		}
	}

	void Reserve(SizeType Number)
	{
		if (Number > ArrayMax)
		{
			ResizeAllocation(Number);
		}
	}

	void Shrink()
	{
		if (ArrayMax != ArrayNum)
		{
			ResizeAllocation(ArrayNum);
		}
	}

	/** Resizes; new elements are value-initialised (zero for numbers). */
	void SetNum(SizeType NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddDefaulted(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	void SetNumZeroed(SizeType NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddZeroed(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	/** Resizes; new elements' memory is left as it is. */
	void SetNumUninitialized(SizeType NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddUninitialized(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	/** Replaces the contents with Number copies of Element. */
	void Init(const ElementType& Element, SizeType Number)
	{
		const ElementType Copy(Element);
		Empty(Number);
		for (SizeType Index = 0; Index < Number; ++Index)
		{
			new (Data + Index) ElementType(Copy);
		}
		ArrayNum = Number;
	}

	/** The index of the first element equal to Item, or INDEX_NONE. */
	SizeType Find(const ElementType& Item) const
	{
		return IndexOfByKey(Item);
	}

	bool Find(const ElementType& Item, SizeType& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}

	SizeType FindLast(const ElementType& Item) const
	{
		for (SizeType Index = ArrayNum - 1; Index >= 0; --Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template<typename KeyType>
	SizeType IndexOfByKey(const KeyType& Key) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Key)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template<typename PredicateType>
	SizeType IndexOfByPredicate(PredicateType Predicate) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Predicate(Data[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template<typename KeyType>
	ElementType* FindByKey(const KeyType& Key)
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	template<typename KeyType>
	const ElementType* FindByKey(const KeyType& Key) const
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	/** The first element the predicate accepts, or null. */
	template<typename PredicateType>
	ElementType* FindByPredicate(PredicateType Predicate)
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	template<typename PredicateType>
	const ElementType* FindByPredicate(PredicateType Predicate) const
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}

	template<typename KeyType>
	bool Contains(const KeyType& Key) const
	{
		return IndexOfByKey(Key) != INDEX_NONE;
	}

	template<typename PredicateType>
	bool ContainsByPredicate(PredicateType Predicate) const
	{
		return IndexOfByPredicate(Predicate) != INDEX_NONE;
	}

	/** Sorts with operator<; the order of equal elements is unspecified. */
	void Sort()
	{
		std::sort(Data, Data + ArrayNum, [](const ElementType& A, const ElementType& B)
			{
				return A < B;
			});
	}

	template<typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		std::sort(Data, Data + ArrayNum, Predicate);
	}

	void StableSort()
	{
		std::stable_sort(Data, Data + ArrayNum, [](const ElementType& A, const ElementType& B)
			{
				return A < B;
			});
	}

	template<typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		std::stable_sort(Data, Data + ArrayNum, Predicate);
	}

	friend bool operator==(const TArray& A, const TArray& B)
	{
		if (A.ArrayNum != B.ArrayNum)
		{
			return false;
		}
		for (SizeType Index = 0; Index < A.ArrayNum; ++Index)
		{
			if (!(A.Data[Index] == B.Data[Index]))
			{
				return false;
			}
		}
		return true;
	}

	friend bool operator!=(const TArray& A, const TArray& B)
	{
		return !(A == B);
	}

	FORCEINLINE ElementType* begin()
	{
		return Data;
	}

	FORCEINLINE const ElementType* begin() const
	{
		return Data;
	}

	FORCEINLINE ElementType* end()
	{
		return Data + ArrayNum;
	}

	FORCEINLINE const ElementType* end() const
	{
		return Data + ArrayNum;
	}

private:
	static constexpr bool bBitwiseRelocatable = std::is_trivially_copyable_v<ElementType>;
	static constexpr bool bUsesMalloc = alignof(ElementType) <= alignof(std::max_align_t);

	FORCEINLINE void RangeCheck(SizeType Index) const
	{
		check(Index >= 0 && Index < ArrayNum);
	}

	static ElementType* AllocateData(SizeType Count)
	{
		if (Count == 0)
		{
			return nullptr;
		}
		check(Count > 0 && static_cast<uint64>(Count) <= static_cast<uint64>(SIZE_MAX / sizeof(ElementType)));
		const SIZE_T Bytes = static_cast<SIZE_T>(Count) * sizeof(ElementType);
		void* Block = bUsesMalloc ? std::malloc(Bytes) : ::operator new(Bytes, std::align_val_t(alignof(ElementType)), std::nothrow);
		check(Block != nullptr);
		return static_cast<ElementType*>(Block);
	}

	static void FreeData(ElementType* Block)
	{
		if constexpr (bUsesMalloc)
		{
			std::free(Block);
		}
		else
		{
			::operator delete(Block, std::align_val_t(alignof(ElementType)));
		}
	}

	/** Moves Count live elements from Source into raw memory at Dest; Source is raw afterwards. Ranges may overlap. */
	static void RelocateElements(ElementType* Dest, ElementType* Source, SizeType Count)
	{
		if (Count <= 0 || Dest == Source)
		{
			return;
		}
		if constexpr (bBitwiseRelocatable)
		{
			std::memmove(static_cast<void*>(Dest), static_cast<const void*>(Source), static_cast<SIZE_T>(Count) * sizeof(ElementType));
		}
		else if (Dest < Source)
		{
			for (SizeType Index = 0; Index < Count; ++Index)
			{
				new (Dest + Index) ElementType(MoveTemp(Source[Index]));
				Source[Index].~ElementType();
			}
		}
		else
		{
			for (SizeType Index = Count - 1; Index >= 0; --Index)
			{
				new (Dest + Index) ElementType(MoveTemp(Source[Index]));
				Source[Index].~ElementType();
			}
		}
	}

	/** Moves the elements into NewData, a block of NewMax elements, and frees the old block. */
	void AdoptAllocation(ElementType* NewData, SizeType NewMax)
	{
		RelocateElements(NewData, Data, ArrayNum);
		FreeData(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}

	void ResizeAllocation(SizeType NewMax)
	{
		check(NewMax >= ArrayNum);
		if constexpr (bBitwiseRelocatable && bUsesMalloc)
		{
			if (NewMax == 0)
			{
				std::free(Data);
				Data = nullptr;
			}
			else
			{
				check(static_cast<uint64>(NewMax) <= static_cast<uint64>(SIZE_MAX / sizeof(ElementType)));
				void* Block = std::realloc(Data, static_cast<SIZE_T>(NewMax) * sizeof(ElementType));
				check(Block != nullptr);
				Data = static_cast<ElementType*>(Block);
			}
		}
		else
		{
			AdoptAllocation(AllocateData(NewMax), NewMax);
		}
		ArrayMax = NewMax;
	}

	/** The size after Count more elements; a size past what SizeType counts fails a check instead of wrapping. */
	SizeType NumAfterAdding(SizeType Count) const
	{
		check(Count <= std::numeric_limits<SizeType>::max() - ArrayNum);
		return ArrayNum + Count;
	}

	/** Geometric growth keeps repeated adds linear overall. */
	static SizeType CalculateGrowth(SizeType NumNeeded)
	{
		constexpr uint64 Largest = static_cast<uint64>(std::numeric_limits<SizeType>::max());
		const uint64 Grown = static_cast<uint64>(NumNeeded) + static_cast<uint64>(NumNeeded) / 2 + 4;
		return static_cast<SizeType>(Grown < Largest ? Grown : Largest);
	}

	FORCEINLINE void ReserveForGrowth(SizeType NumNeeded)
	{
		if (NumNeeded > ArrayMax)
		{
			ResizeAllocation(std::max(NumNeeded, ArrayMax == 0 ? NumNeeded : CalculateGrowth(NumNeeded)));
		}
	}

	void ShrinkIfWasteful()
	{
		const SizeType Slack = ArrayMax - ArrayNum;
		const bool bMostlyEmpty = 3 * static_cast<uint64>(ArrayNum) < 2 * static_cast<uint64>(ArrayMax);
		const bool bManySlackBytes = static_cast<uint64>(Slack) * sizeof(ElementType) >= 16384;
		if ((bMostlyEmpty || bManySlackBytes) && (Slack > 64 || ArrayNum == 0))
		{
			ResizeAllocation(ArrayNum);
		}
	}

	/** Makes Count elements of raw room at Index, moving the later elements up. */
	void OpenGap(SizeType Index, SizeType Count)
	{
		ReserveForGrowth(NumAfterAdding(Count));
		RelocateElements(Data + Index + Count, Data + Index, ArrayNum - Index);
		ArrayNum += Count;
	}

	SizeType InsertCopies(const ElementType* Source, SizeType Count, SizeType Index)
	{
		check(Count >= 0 && Index >= 0 && Index <= ArrayNum);
		if (Count == 0)
		{
			return Index;
		}
		if (Source >= Data && Source < Data + ArrayMax)
		{
			// The source lies in this array and would move under our feet.
			const TArray Copy(Source, Count);
			return InsertCopies(Copy.Data, Count, Index);
		}
		OpenGap(Index, Count);
		if constexpr (bBitwiseRelocatable)
		{
			std::memcpy(static_cast<void*>(Data + Index), static_cast<const void*>(Source), static_cast<SIZE_T>(Count) * sizeof(ElementType));
		}
		else
		{
			for (SizeType Offset = 0; Offset < Count; ++Offset)
			{
				new (Data + Index + Offset) ElementType(Source[Offset]);
			}
		}
		return Index;
	}

	void CopyToEmpty(const ElementType* Source, SizeType Count)
	{
		InsertCopies(Source, Count, 0);
	}

	// An empty array has no storage, and memset on a null pointer is undefined even for no bytes.
	void ZeroRange(SizeType Index, SizeType Count)
	{
		if (Count > 0)
		{
			std::memset(static_cast<void*>(Data + Index), 0, static_cast<SIZE_T>(Count) * sizeof(ElementType));
		}
	}

	void DefaultConstructRange(SizeType Index, SizeType Count)
	{
		for (SizeType Offset = 0; Offset < Count; ++Offset)
		{
			new (Data + Index + Offset) ElementType();
		}
	}

	void DestructRange(SizeType Index, SizeType Count)
	{
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (SizeType Offset = 0; Offset < Count; ++Offset)
			{
				Data[Index + Offset].~ElementType();
			}
		}
	}

	ElementType* Data = nullptr;
	SizeType ArrayNum = 0;
	SizeType ArrayMax = 0;
};

/** An array whose size type is 64-bit, for byte buffers beyond 2 GB. */
template<typename T>
using TArray64 = TArray<T, FDefaultAllocator64>;
