#pragma once

#include "CoreMinimal.h"

#include <cstring>

namespace UE::Json::Private
{
/**
 * The first character in [Begin, End) that a JSON string cannot hold as it is (double quote,
 * backslash or a control below U+0020), or End. Strings of Base64 audio run to megabytes, so the
 * scan tests four UTF-16 units per step.
 */
inline bool IsStringSpecial(TCHAR Char)
{
	return Char == TCHAR('"') || Char == TCHAR('\\') || Char < 0x20;
}

inline const TCHAR* FindStringSpecial(const TCHAR* Begin, const TCHAR* End)
{
	static_assert(sizeof(TCHAR) == 2, "The scan works on UTF-16 units");
	constexpr uint64 Ones = 0x0001000100010001ull;
	constexpr uint64 HighBits = 0x8000800080008000ull;
	const TCHAR* Cursor = Begin;
	while (End - Cursor >= 4)
	{
		uint64 Units;
		std::memcpy(&Units, Cursor, sizeof(Units));
		const uint64 Quote = Units ^ (Ones * 0x0022);
		const uint64 Backslash = Units ^ (Ones * 0x005C);
		// A lane is flagged when it is below 0x20 or, after the xor, zero. Lanes at 0x8000 and
		// above are flagged too (non-ASCII text), so flagged groups are checked one by one.
		const uint64 Flags = ((Units - Ones * 0x0020) | (Quote - Ones) | (Backslash - Ones)) & HighBits;
		if (Flags != 0)
		{
			for (int32 Lane = 0; Lane < 4; ++Lane)
			{
				if (IsStringSpecial(Cursor[Lane]))
				{
					return Cursor + Lane;
				}
			}
		}
		Cursor += 4;
	}
	while (Cursor < End && !IsStringSpecial(*Cursor))
	{
		++Cursor;
	}
	return Cursor;
}
} // namespace UE::Json::Private
