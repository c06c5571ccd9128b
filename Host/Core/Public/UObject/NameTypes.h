#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

/** Hard-coded names; only None is needed. */
enum EName
{
	NAME_None = 0
};

/**
 * An interned, case-insensitive name: two FNames that differ only in case are equal and print
 * with the case of the first one made. Names are never freed; comparing and copying them is cheap.
 */
class CORE_API FName
{
public:
	FName() = default;

	FName(EName InName)
		: Index(static_cast<int32>(InName))
	{
	}

	FName(const TCHAR* Name);
	FName(const ANSICHAR* Name);
	FName(const FString& Name);

	FString ToString() const;
	void ToString(FString& Out) const;

	bool IsNone() const
	{
		return Index == 0;
	}

	/** Whether the name refers to an interned entry. */
	bool IsValid() const
	{
		return Index >= 0;
	}

	friend bool operator==(FName A, FName B)
	{
		return A.Index == B.Index;
	}

	friend bool operator!=(FName A, FName B)
	{
		return A.Index != B.Index;
	}

	/** Orders by the text, ignoring case. */
	bool LexicalLess(FName Other) const;

	friend uint32 GetTypeHash(FName Name)
	{
		return static_cast<uint32>(Name.Index);
	}

private:
	int32 Index = 0;
};
