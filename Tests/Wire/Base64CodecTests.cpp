/*
 * Checks the Base64 encoder and decoder against each other, then the decoder alone against fixed
 * texts.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace VocalithWire
{
namespace
{
TEST(Base64Codec, RoundTripsAndRejectsMalformedText)
{
	// Lengths 0 to 7 cover each remainder modulo three, and so each padding form.
	for (size_t Length = 0; Length < 8; ++Length)
	{
		std::vector<uint8_t> Bytes;
		for (size_t Index = 0; Index < Length; ++Index)
		{
			Bytes.push_back(static_cast<uint8_t>(0xF0 + Index));
		}
		std::vector<uint8_t> Decoded;
		ASSERT_TRUE(DecodeBase64(EncodeBase64(Bytes), Decoded));
		EXPECT_EQ(Decoded, Bytes);
	}
	struct FCase
	{
		std::string_view Text;
		bool bValid;
		size_t Bytes;
	};
	// Line breaks and absent padding are accepted; surplus padding is not. A lone "a" carries six
	// bits, less than one byte.
	const FCase Cases[] = {
		{"aGVsbG8=", true, 5},
		{"aGVsbG8", true, 5},
		{"aGVs\nbG8=\r\n", true, 5},
		{"aGVsbG8==", false, 0},
		{"aGVs*G8=", false, 0},
		{"a", false, 0},
		{"aG=Vs", false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Text));
		std::vector<uint8_t> Decoded;
		ASSERT_EQ(DecodeBase64(Case.Text, Decoded), Case.bValid);
		if (Case.bValid)
		{
			EXPECT_EQ(Decoded.size(), Case.Bytes);
		}
	}
}
} // namespace
} // namespace VocalithWire
