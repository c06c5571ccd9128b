#include "FuzzText.h"
#include "Misc/Guid.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr EGuidFormats AllFormats[] = {
	EGuidFormats::Digits,
	EGuidFormats::DigitsLower,
	EGuidFormats::DigitsWithHyphens,
	EGuidFormats::DigitsWithHyphensLower,
	EGuidFormats::DigitsWithHyphensInBraces,
	EGuidFormats::DigitsWithHyphensInParentheses,
	EGuidFormats::HexValuesInBraces,
	EGuidFormats::UniqueObjectGuid,
};

// Every text form of Guid reads back to it, through Parse and through ParseExact of its own form.
void CheckRoundTrips(const FGuid& Guid)
{
	for (const EGuidFormats Format : AllFormats)
	{
		const FString Text = Guid.ToString(Format);
		FGuid Parsed;
		FGuid ParsedExact;
		if (!FGuid::Parse(Text, Parsed) || Parsed != Guid || !FGuid::ParseExact(Text, Format, ParsedExact) || ParsedExact != Guid)
		{
			std::abort();
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FGuid Parsed(1, 2, 3, 4);
	if (FGuid::Parse(VocalithFuzz::TextFromBytes(Data, Size), Parsed))
	{
		CheckRoundTrips(Parsed);
	}
	else if (Parsed.IsValid())
	{
		std::abort();
	}

	uint32 Words[4] = {};
	std::memcpy(Words, Data, Size < sizeof(Words) ? Size : sizeof(Words));
	CheckRoundTrips(FGuid(Words[0], Words[1], Words[2], Words[3]));
	return 0;
}
