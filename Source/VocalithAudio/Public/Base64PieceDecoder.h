// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.

#pragma once

#include "CoreMinimal.h"

/**
 * Decodes Base64 text that arrives in pieces, appending the bytes as whole groups of four characters
 * come in; the rest of a group waits for the next piece. A group with "=" padding ends one encoded
 * run and the next character starts a new one, so pieces that each carry their own padding decode
 * as one stream.
 */
class VOCALITHAUDIO_API FBase64PieceDecoder
{
public:
	/** Decodes Length characters of Text onto OutBytes; false at the first character that cannot be Base64 there. */
	bool Decode(const TCHAR* Text, int32 Length, TArray<uint8>& OutBytes);

	void Reset();

private:
	/** Characters of the group begun, as their six-bit values. */
	uint8 Group[4] = {};
	int32 GroupLength = 0;
	/** "=" characters seen in the current group; only data-less positions may hold them. */
	int32 PaddingLength = 0;
};
