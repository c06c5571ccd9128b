#include "LocalSynthesizer.h"
#include "TextNormalizer.h"

#include <cstdlib>
#include <memory>

// Any text a client may send becomes, once normalised, text the real synthesizer speaks without a
// memory error, in bounded audio. Inputs stay within 1 KB so that each runs quickly under AddressSanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	constexpr size_t MaxTextBytes = 1024;
	constexpr size_t MaxSamples = 20 * 16000;
	if (Size > MaxTextBytes)
	{
		return 0;
	}
	static const std::unique_ptr<VocalithServer::ISpeechSynthesizer> Synthesizer = VocalithServer::MakeLocalSynthesizer();
	const std::string Speakable = VocalithServer::NormalizeForSpeech(std::string_view(reinterpret_cast<const char*>(Data), Size));
	for (const char Character : Speakable)
	{
		if (static_cast<unsigned char>(Character) < 0x20 && Character != '\n')
		{
			std::abort();
		}
	}
	if (Speakable.empty())
	{
		return 0;
	}
	size_t Samples = 0;
	const int SpeakerId = Size > 0 ? Data[0] % 4 : 0;
	Synthesizer->Synthesize(Speakable, VocalithServer::FSynthesisSettings{SpeakerId, 1.0, "fuzz"}, [&Samples](std::span<const int16_t> Piece)
		{
			Samples += Piece.size();
			return Samples < MaxSamples;
		});
	return 0;
}
