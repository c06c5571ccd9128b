#include "UObject/NameTypes.h"

#include "Containers/Map.h"

#include <mutex>

namespace
{
/** The interned names, shared by all threads; a name's index is its position in Names. */
class FNameTable
{
public:
	static FNameTable& Get()
	{
		static FNameTable Table;
		return Table;
	}

	int32 FindOrAdd(const FString& Name)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// The map's keys compare ignoring case, which gives names their case-insensitivity.
		if (const int32* Existing = Indices.Find(Name))
		{
			return *Existing;
		}
		const int32 NewIndex = Names.Add(Name);
		Indices.Add(Name, NewIndex);
		return NewIndex;
	}

	FString GetText(int32 Index)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Names[Index];
	}

private:
	FNameTable()
	{
		FindOrAdd(TEXT("None"));
	}

	std::mutex Mutex;
	TArray<FString> Names;
	TMap<FString, int32> Indices;
};
} // namespace

FName::FName(const TCHAR* Name)
	: FName(FString(Name))
{
}

FName::FName(const ANSICHAR* Name)
	: FName(FString(Name))
{
}

FName::FName(const FString& Name)
	: Index(Name.IsEmpty() ? 0 : FNameTable::Get().FindOrAdd(Name))
{
}

FString FName::ToString() const
{
	return FNameTable::Get().GetText(Index);
}

void FName::ToString(FString& Out) const
{
	Out = ToString();
}

bool FName::LexicalLess(FName Other) const
{
	return ToString() < Other.ToString();
}
