#pragma once

#include "Policies/JsonPrintPolicy.h"

/** Condensed layout: no line breaks, no indentation and no spaces anywhere. */
template<class CharType>
struct TCondensedJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static void WriteLineTerminator(FString* /*Stream*/)
	{
	}

	static void WriteTabs(FString* /*Stream*/, int32 /*Count*/)
	{
	}

	static void WriteSpace(FString* /*Stream*/)
	{
	}
};
