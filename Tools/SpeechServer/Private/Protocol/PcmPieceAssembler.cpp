#include "PcmPieceAssembler.h"

#include "Base64.h"
#include "MonoAudio.h"

namespace VocalithServer
{
FPcmPieceAssembler::FPcmPieceAssembler(size_t InPieceSamples)
	: PieceSamples((InPieceSamples + 2) / 3 * 3)
{
}

std::vector<std::string> FPcmPieceAssembler::Add(std::span<const int16_t> Samples)
{
	std::vector<std::string> Pieces;
	Pending.insert(Pending.end(), Samples.begin(), Samples.end());
	size_t Start = 0;
	for (; Pending.size() - Start >= PieceSamples; Start += PieceSamples)
	{
		Pieces.push_back(VocalithWire::EncodeBase64(BytesFromPcm16(std::span<const int16_t>(Pending).subspan(Start, PieceSamples))));
	}
	Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(Start));
	return Pieces;
}

std::string FPcmPieceAssembler::Flush()
{
	if (Pending.empty())
	{
		return {};
	}
	std::string Piece = VocalithWire::EncodeBase64(BytesFromPcm16(Pending));
	Pending.clear();
	return Piece;
}
} // namespace VocalithServer
