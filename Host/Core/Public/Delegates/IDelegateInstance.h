#pragma once

#include "CoreTypes.h"

/** Names one binding of a delegate, so that it can be removed later. Default-constructed handles name nothing. */
class FDelegateHandle
{
public:
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;

	/** A handle unique in the process. */
	explicit FDelegateHandle(EGenerateNewHandleType)
		: ID(GenerateNewID())
	{
	}

	bool IsValid() const
	{
		return ID != 0;
	}

	void Reset()
	{
		ID = 0;
	}

	bool operator==(const FDelegateHandle& InOther) const
	{
		return ID == InOther.ID;
	}

	bool operator!=(const FDelegateHandle& InOther) const
	{
		return ID != InOther.ID;
	}

	friend uint32 GetTypeHash(const FDelegateHandle& InHandle)
	{
		return static_cast<uint32>(InHandle.ID ^ (InHandle.ID >> 32));
	}

private:
	CORE_API static uint64 GenerateNewID();

	uint64 ID = 0;
};
