#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithWire
{
/** Standard Base64 (RFC 4648) with "=" padding. */
std::string EncodeBase64(std::span<const uint8_t> Bytes);

/**
 * Decodes standard Base64. Whitespace and line breaks are skipped; padding may be left out.
 * Any other character outside the alphabet, misplaced padding or a dangling sixth bit group fails.
 */
bool DecodeBase64(std::string_view Text, std::vector<uint8_t>& OutBytes);
} // namespace VocalithWire
