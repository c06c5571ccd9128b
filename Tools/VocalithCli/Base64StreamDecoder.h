#pragma once

#include "CoreMinimal.h"

#include <cstdint>
#include <vector>

/**
 * Turns Base64 text that arrives in pieces into bytes as it comes. Pieces need not end on a
 * group of four characters: the rest waits for the next piece. A group with "=" padding ends
 * one encoded run, so pieces that each carry their own padding decode as well.
 */
class FBase64StreamDecoder
{
public:
	/** Decodes every whole group of InText (after what was left over); false when the text is not Base64. */
	bool Append(const FString& InText);

	/** The bytes decoded so far. */
	const std::vector<std::uint8_t>& GetBytes() const { return Bytes; }

	/** Characters still waiting for the rest of their group. */
	int32 GetPendingLength() const { return Pending.Len(); }

private:
	bool DecodeRun(const FString& InRun);

	FString Pending;
	std::vector<std::uint8_t> Bytes;
};
