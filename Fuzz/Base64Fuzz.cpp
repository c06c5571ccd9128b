#include "FuzzText.h"
#include "Misc/Base64.h"

#include <cstdlib>

// Decoding is lenient as the engine's (padding optional), so what it accepts need not be canonical,
// but its bytes encode to text that decodes back to them; and any bytes round-trip the same way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VocalithFuzz::TextFromBytes(Data, Size);
	for (const EBase64Mode Mode : {EBase64Mode::Standard, EBase64Mode::UrlSafe})
	{
		TArray<uint8> Decoded;
		if (FBase64::Decode(Text, Decoded, Mode))
		{
			TArray<uint8> Again;
			if (!FBase64::Decode(FBase64::Encode(Decoded, Mode), Again, Mode) || Again != Decoded)
			{
				std::abort();
			}
		}
		else if (Decoded.Num() != 0)
		{
			std::abort();
		}

		const TArray<uint8> Bytes(Data, static_cast<int32>(Size));
		const FString Encoded = FBase64::Encode(Bytes, Mode);
		TArray<uint8> RoundTrip;
		if (static_cast<uint32>(Encoded.Len()) != FBase64::GetEncodedDataSize(static_cast<uint32>(Size)) || !FBase64::Decode(Encoded, RoundTrip, Mode) || RoundTrip != Bytes)
		{
			std::abort();
		}
	}
	return 0;
}
