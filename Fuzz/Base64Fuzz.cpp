#include "FuzzText.h"
#include "Misc/Base64.h"

#include <cstdlib>

// Decoding is strict, so any text it accepts is the one canonical encoding of its bytes; and
// any bytes encode to text that decodes back to them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VocalithFuzz::TextFromBytes(Data, Size);
	for (const EBase64Mode Mode : {EBase64Mode::Standard, EBase64Mode::UrlSafe})
	{
		TArray<uint8> Decoded;
		if (FBase64::Decode(Text, Decoded, Mode))
		{
			if (!FBase64::Encode(Decoded, Mode).Equals(Text, ESearchCase::CaseSensitive))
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
