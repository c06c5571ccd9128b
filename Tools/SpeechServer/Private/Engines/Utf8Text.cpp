#include "Utf8Text.h"

namespace VocalithServer
{
char32_t DecodeUtf8(std::string_view Text, size_t& Index)
{
	const unsigned char Lead = static_cast<unsigned char>(Text[Index]);
	if (Lead < 0x80)
	{
		++Index;
		return Lead;
	}
	int Length = 0;
	char32_t Character = 0;
	char32_t Minimum = 0;
	if ((Lead & 0xE0) == 0xC0)
	{
		Length = 2;
		Character = Lead & 0x1F;
		Minimum = 0x80;
	}
	else if ((Lead & 0xF0) == 0xE0)
	{
		Length = 3;
		Character = Lead & 0x0F;
		Minimum = 0x800;
	}
	else if ((Lead & 0xF8) == 0xF0)
	{
		Length = 4;
		Character = Lead & 0x07;
		Minimum = 0x10000;
	}
	else
	{
		++Index;
		return 0xFFFD;
	}
	if (Index + Length > Text.size())
	{
		++Index;
		return 0xFFFD;
	}
	for (int Offset = 1; Offset < Length; ++Offset)
	{
		const unsigned char Next = static_cast<unsigned char>(Text[Index + Offset]);
		if ((Next & 0xC0) != 0x80)
		{
			++Index;
			return 0xFFFD;
		}
		Character = (Character << 6) | (Next & 0x3F);
	}
	if (Character < Minimum || Character > 0x10FFFF || (Character >= 0xD800 && Character <= 0xDFFF))
	{
		++Index;
		return 0xFFFD;
	}
	Index += Length;
	return Character;
}

void AppendUtf8(char32_t Character, std::string& Out)
{
	if (Character < 0x80)
	{
		Out += static_cast<char>(Character);
	}
	else if (Character < 0x800)
	{
		Out += static_cast<char>(0xC0 | (Character >> 6));
		Out += static_cast<char>(0x80 | (Character & 0x3F));
	}
	else if (Character < 0x10000)
	{
		Out += static_cast<char>(0xE0 | (Character >> 12));
		Out += static_cast<char>(0x80 | ((Character >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (Character & 0x3F));
	}
	else
	{
		Out += static_cast<char>(0xF0 | (Character >> 18));
		Out += static_cast<char>(0x80 | ((Character >> 12) & 0x3F));
		Out += static_cast<char>(0x80 | ((Character >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (Character & 0x3F));
	}
}

bool IsPunctuationOrSymbol(char32_t Character)
{
	if (Character < 0x80)
	{
		const bool bLetterOrDigit = (Character >= '0' && Character <= '9') || (Character >= 'A' && Character <= 'Z') || (Character >= 'a' && Character <= 'z');
		return Character > ' ' && Character < 0x7F && !bLetterOrDigit;
	}
	return (Character >= 0xA1 && Character <= 0xBF) || Character == 0xD7 || Character == 0xF7 || (Character >= 0x2010 && Character <= 0x2027)
	       || (Character >= 0x2030 && Character <= 0x205E) || (Character >= 0x20A0 && Character <= 0x20CF) || (Character >= 0x2100 && Character <= 0x2BFF)
	       || (Character >= 0x3001 && Character <= 0x303F) || (Character >= 0xFE10 && Character <= 0xFE6F) || (Character >= 0xFF01 && Character <= 0xFF0F)
	       || (Character >= 0xFF1A && Character <= 0xFF20) || (Character >= 0xFF3B && Character <= 0xFF40) || (Character >= 0xFF5B && Character <= 0xFF65)
	       || (Character >= 0x1F000 && Character <= 0x1FAFF);
}
} // namespace VocalithServer
