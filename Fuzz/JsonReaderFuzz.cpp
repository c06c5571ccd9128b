#include "FuzzText.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"

#include <cstdlib>

namespace
{
FString WriteCondensed(const TSharedPtr<FJsonValue>& Value)
{
	FString Text;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
	FJsonSerializer::Serialize(Value, FString(), Writer);
	return Text;
}

TSharedPtr<FJsonValue> Read(const FString& Text, bool& bOutRead)
{
	TSharedPtr<FJsonValue> Value;
	bOutRead = FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Value);
	return Value;
}
} // namespace

// Whatever the reader accepts, the writer must write back as JSON that reads to the same text again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	bool bRead = false;
	const TSharedPtr<FJsonValue> Value = Read(VocalithFuzz::TextFromBytes(Data, Size), bRead);
	if (!bRead)
	{
		return 0;
	}
	if (!Value.IsValid())
	{
		std::abort();
	}
	const FString Written = WriteCondensed(Value);
	bool bReadAgain = false;
	const TSharedPtr<FJsonValue> Again = Read(Written, bReadAgain);
	if (!bReadAgain || !WriteCondensed(Again).Equals(Written, ESearchCase::CaseSensitive))
	{
		std::abort();
	}
	return 0;
}
