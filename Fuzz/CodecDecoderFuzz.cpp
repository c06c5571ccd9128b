// One target per codec decoder: the build compiles this file once for each, with
// VOCALITH_FUZZ_DECODER naming the decoder and VOCALITH_FUZZ_RECORD the record it fills.
#include "FuzzText.h"
#include "VocalithJson.h"

#if !defined(VOCALITH_FUZZ_DECODER) || !defined(VOCALITH_FUZZ_RECORD)
#error "VOCALITH_FUZZ_DECODER and VOCALITH_FUZZ_RECORD name the decoder under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VocalithFuzz::TextFromBytes(Data, Size);
	VOCALITH_FUZZ_RECORD Record;
	VocalithJson::VOCALITH_FUZZ_DECODER(Text, Record);
	// A record that already holds an answer is what a receiver decodes into when it reuses one.
	VocalithJson::VOCALITH_FUZZ_DECODER(Text, Record);
	return 0;
}
