#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace VocalithServer
{
/**
 * Gathers synthesized samples into Base64 pieces of a fixed size for streaming. The size is
 * a multiple of three samples (six bytes), so no piece but the last carries "=" padding and
 * the pieces concatenated are still one valid Base64 text.
 */
class FPcmPieceAssembler
{
public:
	explicit FPcmPieceAssembler(size_t InPieceSamples);

	/** Adds samples and returns the pieces that are now complete. */
	std::vector<std::string> Add(std::span<const int16_t> Samples);

	size_t GetPendingSamples() const { return Pending.size(); }

	/** The rest as a last piece; empty when nothing is left. */
	std::string Flush();

private:
	size_t PieceSamples;
	std::vector<int16_t> Pending;
};
} // namespace VocalithServer
