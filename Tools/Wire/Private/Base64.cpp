#include "Base64.h"

#include <array>

namespace VocalithWire
{
namespace
{
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable()
{
	std::array<int8_t, 256> Table{};
	for (auto& Entry : Table)
	{
		Entry = -1;
	}
	for (int Index = 0; Index < 64; ++Index)
	{
		Table[static_cast<unsigned char>(Alphabet[Index])] = static_cast<int8_t>(Index);
	}
	return Table;
}

constexpr std::array<int8_t, 256> DecodeTable = MakeDecodeTable();
} // namespace

std::string EncodeBase64(std::span<const uint8_t> Bytes)
{
	std::string Text;
	Text.reserve((Bytes.size() + 2) / 3 * 4);
	size_t Index = 0;
	for (; Index + 3 <= Bytes.size(); Index += 3)
	{
		const uint32_t Group = (Bytes[Index] << 16) | (Bytes[Index + 1] << 8) | Bytes[Index + 2];
		Text += Alphabet[(Group >> 18) & 63];
		Text += Alphabet[(Group >> 12) & 63];
		Text += Alphabet[(Group >> 6) & 63];
		Text += Alphabet[Group & 63];
	}
	const size_t Rest = Bytes.size() - Index;
	if (Rest > 0)
	{
		const uint32_t Group = (Bytes[Index] << 16) | (Rest == 2 ? Bytes[Index + 1] << 8 : 0);
		Text += Alphabet[(Group >> 18) & 63];
		Text += Alphabet[(Group >> 12) & 63];
		Text += Rest == 2 ? Alphabet[(Group >> 6) & 63] : '=';
		Text += '=';
	}
	return Text;
}

bool DecodeBase64(std::string_view Text, std::vector<uint8_t>& OutBytes)
{
	OutBytes.clear();
	OutBytes.reserve(Text.size() / 4 * 3);
	uint32_t Group = 0;
	int Count = 0;
	int Padding = 0;
	for (const char Character : Text)
	{
		if (Character == ' ' || Character == '\n' || Character == '\r' || Character == '\t')
		{
			continue;
		}
		if (Character == '=')
		{
			++Padding;
			continue;
		}
		const int8_t Value = DecodeTable[static_cast<unsigned char>(Character)];
		if (Value < 0 || Padding > 0)
		{
			return false;
		}
		Group = (Group << 6) | static_cast<uint32_t>(Value);
		if (++Count == 4)
		{
			OutBytes.push_back(static_cast<uint8_t>(Group >> 16));
			OutBytes.push_back(static_cast<uint8_t>(Group >> 8));
			OutBytes.push_back(static_cast<uint8_t>(Group));
			Group = 0;
			Count = 0;
		}
	}
	if (Count == 1 || (Padding > 0 && Count + Padding != 4))
	{
		return false;
	}
	if (Count == 2)
	{
		OutBytes.push_back(static_cast<uint8_t>(Group >> 4));
	}
	else if (Count == 3)
	{
		OutBytes.push_back(static_cast<uint8_t>(Group >> 10));
		OutBytes.push_back(static_cast<uint8_t>(Group >> 2));
	}
	return true;
}
} // namespace VocalithWire
