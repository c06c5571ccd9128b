#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

/** A key and its value, as a map's elements. */
template<typename KeyType, typename ValueType>
struct TPair
{
	TPair() = default;

	template<typename KeyArgType, typename ValueArgType>
	TPair(KeyArgType&& InKey, ValueArgType&& InValue)
		: Key(Forward<KeyArgType>(InKey)), Value(Forward<ValueArgType>(InValue))
	{
	}

	friend bool operator==(const TPair& A, const TPair& B)
	{
		return A.Key == B.Key && A.Value == B.Value;
	}

	friend bool operator!=(const TPair& A, const TPair& B)
	{
		return !(A == B);
	}

	KeyType Key;
	ValueType Value;
};

/**
 * A hash map from unique keys to values. Keys hash with GetTypeHash and compare with
 * operator== (so FString keys ignore case). Iteration visits pairs in insertion order as long
 * as nothing is removed; a removal moves the last pair into the hole. Adding or removing may
 * move pairs, so pointers from Find are valid only until the map next changes.
 */
template<typename InKeyType, typename InValueType>
class TMap
{
public:
	using KeyType = InKeyType;
	using ValueType = InValueType;
	using ElementType = TPair<KeyType, ValueType>;

	TMap() = default;

	TMap(std::initializer_list<ElementType> InitList)
	{
		for (const ElementType& Element : InitList)
		{
			Add(Element.Key, Element.Value);
		}
	}

	int32 Num() const
	{
		return Entries.Num();
	}

	bool IsEmpty() const
	{
		return Entries.Num() == 0;
	}

	/** Sets the value of a key, adding the key if needed; returns the stored value. */
	template<typename KeyArgType, typename ValueArgType>
	ValueType& Add(KeyArgType&& InKey, ValueArgType&& InValue)
	{
		KeyType NewKey(Forward<KeyArgType>(InKey));
		const uint32 Hash = GetTypeHash(NewKey);
		const int32 Existing = FindIndex(NewKey, Hash);
		if (Existing != INDEX_NONE)
		{
			Entries[Existing].Pair.Value = ValueType(Forward<ValueArgType>(InValue));
			return Entries[Existing].Pair.Value;
		}
		return AddNew(Hash, MoveTemp(NewKey), Forward<ValueArgType>(InValue));
	}

	/** Adds a key with a default value, or resets the value of an existing key. */
	template<typename KeyArgType>
	ValueType& Add(KeyArgType&& InKey)
	{
		return Add(Forward<KeyArgType>(InKey), ValueType());
	}

	template<typename KeyArgType, typename ValueArgType>
	ValueType& Emplace(KeyArgType&& InKey, ValueArgType&& InValue)
	{
		return Add(Forward<KeyArgType>(InKey), Forward<ValueArgType>(InValue));
	}

	/** The value of a key, added with a default value if the key is missing. */
	ValueType& FindOrAdd(const KeyType& Key)
	{
		const uint32 Hash = GetTypeHash(Key);
		const int32 Existing = FindIndex(Key, Hash);
		return Existing != INDEX_NONE ? Entries[Existing].Pair.Value : AddNew(Hash, KeyType(Key), ValueType());
	}

	/** The value of a key, added with InValue if the key is missing. */
	template<typename ValueArgType>
	ValueType& FindOrAdd(const KeyType& Key, ValueArgType&& InValue)
	{
		const uint32 Hash = GetTypeHash(Key);
		const int32 Existing = FindIndex(Key, Hash);
		return Existing != INDEX_NONE ? Entries[Existing].Pair.Value : AddNew(Hash, KeyType(Key), Forward<ValueArgType>(InValue));
	}

	/** The value of a key, or null. */
	ValueType* Find(const KeyType& Key)
	{
		const int32 Index = FindIndex(Key, GetTypeHash(Key));
		return Index != INDEX_NONE ? &Entries[Index].Pair.Value : nullptr;
	}

	const ValueType* Find(const KeyType& Key) const
	{
		const int32 Index = FindIndex(Key, GetTypeHash(Key));
		return Index != INDEX_NONE ? &Entries[Index].Pair.Value : nullptr;
	}

	/** The value of a key that must be present. */
	ValueType& FindChecked(const KeyType& Key)
	{
		ValueType* Value = Find(Key);
		check(Value != nullptr);
		return *Value;
	}

	const ValueType& FindChecked(const KeyType& Key) const
	{
		const ValueType* Value = Find(Key);
		check(Value != nullptr);
		return *Value;
	}

	/** A copy of the value of a key, or a default value. */
	ValueType FindRef(const KeyType& Key) const
	{
		const ValueType* Value = Find(Key);
		return Value ? *Value : ValueType();
	}

	/** The first key whose value equals Value, or null. */
	const KeyType* FindKey(const ValueType& Value) const
	{
		for (const FEntry& Entry : Entries)
		{
			if (Entry.Pair.Value == Value)
			{
				return &Entry.Pair.Key;
			}
		}
		return nullptr;
	}

	bool Contains(const KeyType& Key) const
	{
		return FindIndex(Key, GetTypeHash(Key)) != INDEX_NONE;
	}

	ValueType& operator[](const KeyType& Key)
	{
		return FindChecked(Key);
	}

	const ValueType& operator[](const KeyType& Key) const
	{
		return FindChecked(Key);
	}

	/** Removes a key; returns the number of pairs removed (0 or 1). */
	int32 Remove(const KeyType& Key)
	{
		const int32 Index = FindIndex(Key, GetTypeHash(Key));
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAtIndex(Index);
		return 1;
	}

	/** Removes a key and moves its value out; false if the key was missing. */
	bool RemoveAndCopyValue(const KeyType& Key, ValueType& OutRemovedValue)
	{
		const int32 Index = FindIndex(Key, GetTypeHash(Key));
		if (Index == INDEX_NONE)
		{
			return false;
		}
		OutRemovedValue = MoveTemp(Entries[Index].Pair.Value);
		RemoveAtIndex(Index);
		return true;
	}

	void Empty(int32 ExpectedNumElements = 0)
	{
		Entries.Empty(ExpectedNumElements);
		Buckets.Empty();
	}

	void Reset()
	{
		Entries.Reset();
		for (int32& Head : Buckets)
		{
			Head = INDEX_NONE;
		}
	}

	void Reserve(int32 Number)
	{
		Entries.Reserve(Number);
		if (Number > Buckets.Num())
		{
			Rehash(BucketCountFor(Number));
		}
	}

	/** Fills OutKeys with the keys in iteration order; returns their number. */
	int32 GenerateKeyArray(TArray<KeyType>& OutKeys) const
	{
		OutKeys.Reset(Entries.Num());
		for (const FEntry& Entry : Entries)
		{
			OutKeys.Add(Entry.Pair.Key);
		}
		return OutKeys.Num();
	}

	int32 GenerateValueArray(TArray<ValueType>& OutValues) const
	{
		OutValues.Reset(Entries.Num());
		for (const FEntry& Entry : Entries)
		{
			OutValues.Add(Entry.Pair.Value);
		}
		return OutValues.Num();
	}

private:
	struct FEntry
	{
		template<typename KeyArgType, typename ValueArgType>
		FEntry(uint32 InHash, KeyArgType&& InKey, ValueArgType&& InValue)
			: Pair(Forward<KeyArgType>(InKey), Forward<ValueArgType>(InValue)), Hash(InHash)
		{
		}

		ElementType Pair;
		uint32 Hash;
		int32 Next = INDEX_NONE;
	};

	template<bool bConst>
	class TBaseIterator
	{
	public:
		using MapType = std::conditional_t<bConst, const TMap, TMap>;
		using PairType = std::conditional_t<bConst, const ElementType, ElementType>;

		TBaseIterator(MapType& InMap, int32 InIndex)
			: Map(InMap), Index(InIndex)
		{
		}

		PairType& operator*() const
		{
			return Map.Entries[Index].Pair;
		}

		PairType* operator->() const
		{
			return &Map.Entries[Index].Pair;
		}

		const KeyType& Key() const
		{
			return Map.Entries[Index].Pair.Key;
		}

		std::conditional_t<bConst, const ValueType&, ValueType&> Value() const
		{
			return Map.Entries[Index].Pair.Value;
		}

		TBaseIterator& operator++()
		{
			if (bCurrentRemoved)
			{
				bCurrentRemoved = false;
			}
			else
			{
				++Index;
			}
			return *this;
		}

		explicit operator bool() const
		{
			return Index < Map.Entries.Num();
		}

		friend bool operator==(const TBaseIterator& A, const TBaseIterator& B)
		{
			return &A.Map == &B.Map && A.Index == B.Index;
		}

		friend bool operator!=(const TBaseIterator& A, const TBaseIterator& B)
		{
			return !(A == B);
		}

	protected:
		MapType& Map;
		int32 Index;
		bool bCurrentRemoved = false;
	};

public:
	using TRangedForIterator = TBaseIterator<false>;
	using TRangedForConstIterator = TBaseIterator<true>;

	/** An iterator that may remove the current pair; the pair moved into its place is visited next. */
	class TIterator : public TBaseIterator<false>
	{
	public:
		explicit TIterator(TMap& InMap)
			: TBaseIterator<false>(InMap, 0)
		{
		}

		void RemoveCurrent()
		{
			this->Map.RemoveAtIndex(this->Index);
			this->bCurrentRemoved = true;
		}
	};

	class TConstIterator : public TBaseIterator<true>
	{
	public:
		explicit TConstIterator(const TMap& InMap)
			: TBaseIterator<true>(InMap, 0)
		{
		}
	};

	TIterator CreateIterator()
	{
		return TIterator(*this);
	}

	TConstIterator CreateConstIterator() const
	{
		return TConstIterator(*this);
	}

	TRangedForIterator begin()
	{
		return TRangedForIterator(*this, 0);
	}

	TRangedForIterator end()
	{
		return TRangedForIterator(*this, Entries.Num());
	}

	TRangedForConstIterator begin() const
	{
		return TRangedForConstIterator(*this, 0);
	}

	TRangedForConstIterator end() const
	{
		return TRangedForConstIterator(*this, Entries.Num());
	}

private:
	static int32 BucketCountFor(int32 NumElements)
	{
		int32 Count = 8;
		while (Count < NumElements)
		{
			Count *= 2;
		}
		return Count;
	}

	int32 FindIndex(const KeyType& Key, uint32 Hash) const
	{
		if (Buckets.Num() == 0)
		{
			return INDEX_NONE;
		}
		for (int32 Index = Buckets[Hash & (Buckets.Num() - 1)]; Index != INDEX_NONE; Index = Entries[Index].Next)
		{
			if (Entries[Index].Hash == Hash && Entries[Index].Pair.Key == Key)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template<typename KeyArgType, typename ValueArgType>
	ValueType& AddNew(uint32 Hash, KeyArgType&& InKey, ValueArgType&& InValue)
	{
		const int32 Index = Entries.Emplace(Hash, Forward<KeyArgType>(InKey), Forward<ValueArgType>(InValue));
		if (Entries.Num() > Buckets.Num())
		{
			Rehash(BucketCountFor(Entries.Num() * 2));
		}
		else
		{
			LinkEntry(Index);
		}
		return Entries[Index].Pair.Value;
	}

	void LinkEntry(int32 Index)
	{
		int32& Head = Buckets[Entries[Index].Hash & (Buckets.Num() - 1)];
		Entries[Index].Next = Head;
		Head = Index;
	}

	void Rehash(int32 NumBuckets)
	{
		Buckets.Init(INDEX_NONE, NumBuckets);
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			LinkEntry(Index);
		}
	}

	/** The link that points at Index in its bucket's chain. */
	int32& LinkTo(int32 Index)
	{
		int32* Link = &Buckets[Entries[Index].Hash & (Buckets.Num() - 1)];
		while (*Link != Index)
		{
			Link = &Entries[*Link].Next;
		}
		return *Link;
	}

	void RemoveAtIndex(int32 Index)
	{
		LinkTo(Index) = Entries[Index].Next;
		const int32 LastIndex = Entries.Num() - 1;
		if (Index != LastIndex)
		{
			LinkTo(LastIndex) = Index;
		}
		Entries.RemoveAtSwap(Index, 1, false);
	}

	TArray<FEntry> Entries;
	TArray<int32> Buckets;
};
