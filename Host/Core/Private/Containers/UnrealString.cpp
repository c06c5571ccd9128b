#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"
#include "Math/UnrealMathUtility.h"

#include <cstdio>
#include <cstring>

namespace
{
bool CharsEqual(const TCHAR* A, const TCHAR* B, int32 Count, ESearchCase::Type SearchCase)
{
	if (SearchCase == ESearchCase::CaseSensitive)
	{
		return std::memcmp(A, B, static_cast<SIZE_T>(Count) * sizeof(TCHAR)) == 0;
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		if (FChar::ToLower(A[Index]) != FChar::ToLower(B[Index]))
		{
			return false;
		}
	}
	return true;
}
} // namespace

FString::FString(const TCHAR* Str)
{
	if (Str && *Str)
	{
		AppendChars(Str, FCString::Strlen(Str));
	}
}

FString::FString(const ANSICHAR* Str)
	: FString(Str ? FCStringAnsi::Strlen(Str) : 0, Str)
{
}

FString::FString(const UTF8CHAR* Str)
	: FString(reinterpret_cast<const ANSICHAR*>(Str))
{
}

FString::FString(int32 InCount, const TCHAR* InSrc)
{
	check(InCount >= 0);
	AppendChars(InSrc, InCount);
}

FString::FString(int32 InCount, const ANSICHAR* InSrc)
{
	check(InCount >= 0);
	if (InCount > 0)
	{
		Data.SetNumUninitialized(InCount + 1);
		const int32 Length = UE::Core::Private::ConvertUTF8ToTCHAR(InSrc, InCount, Data.GetData());
		Data[Length] = 0;
		Data.SetNumUninitialized(Length + 1, false);
	}
}

FString& FString::operator=(const TCHAR* Str)
{
	if (Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		// Assigning a tail of this very text.
		*this = FString(Str);
		return *this;
	}
	Data.Reset();
	Append(Str);
	return *this;
}

FString& FString::AppendChar(TCHAR InChar)
{
	AppendChars(&InChar, 1);
	return *this;
}

void FString::AppendChars(const TCHAR* Str, int32 Count)
{
	check(Count >= 0);
	if (Count == 0)
	{
		return;
	}
	// Str may be part of this text, which the growth below can move.
	const bool bFromThisText = Str >= Data.GetData() && Str < Data.GetData() + Data.Num();
	const SIZE_T SourceOffset = bFromThisText ? static_cast<SIZE_T>(Str - Data.GetData()) : 0;
	const int32 OldLen = Len();
	Data.SetNumUninitialized(OldLen + Count + 1, false);
	const TCHAR* Source = bFromThisText ? Data.GetData() + SourceOffset : Str;
	std::memmove(Data.GetData() + OldLen, Source, static_cast<SIZE_T>(Count) * sizeof(TCHAR));
	Data[OldLen + Count] = 0;
}

FString operator+(const FString& Lhs, const FString& Rhs)
{
	FString Result;
	Result.Reserve(Lhs.Len() + Rhs.Len());
	Result += Lhs;
	Result += Rhs;
	return Result;
}

FString operator+(FString&& Lhs, const FString& Rhs)
{
	Lhs += Rhs;
	return MoveTemp(Lhs);
}

FString operator+(const FString& Lhs, const TCHAR* Rhs)
{
	FString Result(Lhs);
	Result += Rhs;
	return Result;
}

FString operator+(FString&& Lhs, const TCHAR* Rhs)
{
	Lhs += Rhs;
	return MoveTemp(Lhs);
}

FString operator+(const TCHAR* Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	Result += Rhs;
	return Result;
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	return Len() == Other.Len() && CharsEqual(**this, *Other, Len(), SearchCase);
}

int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	return SearchCase == ESearchCase::CaseSensitive ? FCString::Strcmp(**this, *Other) : FCString::Stricmp(**this, *Other);
}

int32 FString::Find(const TCHAR* SubStr, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	const int32 SubLen = SubStr ? FCString::Strlen(SubStr) : 0;
	const int32 TextLen = Len();
	if (SubLen == 0 || SubLen > TextLen)
	{
		return INDEX_NONE;
	}
	const TCHAR* Text = **this;
	const int32 LastStart = TextLen - SubLen;
	if (SearchDir == ESearchDir::FromStart)
	{
		for (int32 Index = FMath::Max(StartPosition, 0); Index <= LastStart; ++Index)
		{
			if (CharsEqual(Text + Index, SubStr, SubLen, SearchCase))
			{
				return Index;
			}
		}
	}
	else
	{
		const int32 FirstIndex = StartPosition == INDEX_NONE ? LastStart : FMath::Min(StartPosition, LastStart);
		for (int32 Index = FirstIndex; Index >= 0; --Index)
		{
			if (CharsEqual(Text + Index, SubStr, SubLen, SearchCase))
			{
				return Index;
			}
		}
	}
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR InChar, int32& OutIndex) const
{
	for (int32 Index = 0; Index < Len(); ++Index)
	{
		if (Data[Index] == InChar)
		{
			OutIndex = Index;
			return true;
		}
	}
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::FindLastChar(TCHAR InChar, int32& OutIndex) const
{
	for (int32 Index = Len() - 1; Index >= 0; --Index)
	{
		if (Data[Index] == InChar)
		{
			OutIndex = Index;
			return true;
		}
	}
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::StartsWith(const TCHAR* InPrefix, ESearchCase::Type SearchCase) const
{
	const int32 PrefixLen = InPrefix ? FCString::Strlen(InPrefix) : 0;
	return PrefixLen > 0 && PrefixLen <= Len() && CharsEqual(**this, InPrefix, PrefixLen, SearchCase);
}

bool FString::StartsWith(const FString& InPrefix, ESearchCase::Type SearchCase) const
{
	return StartsWith(*InPrefix, SearchCase);
}

bool FString::EndsWith(const TCHAR* InSuffix, ESearchCase::Type SearchCase) const
{
	const int32 SuffixLen = InSuffix ? FCString::Strlen(InSuffix) : 0;
	return SuffixLen > 0 && SuffixLen <= Len() && CharsEqual(**this + Len() - SuffixLen, InSuffix, SuffixLen, SearchCase);
}

bool FString::EndsWith(const FString& InSuffix, ESearchCase::Type SearchCase) const
{
	return EndsWith(*InSuffix, SearchCase);
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	const int32 Index = Find(InS, SearchCase, SearchDir);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Both parts are cut before either output is written, since an output may be this text.
	FString Before = Left(Index);
	FString After = Mid(Index + InS.Len());
	if (LeftS)
	{
		*LeftS = MoveTemp(Before);
	}
	if (RightS)
	{
		*RightS = MoveTemp(After);
	}
	return true;
}

FString FString::Left(int32 Count) const
{
	return FString(FMath::Clamp(Count, 0, Len()), **this);
}

FString FString::LeftChop(int32 Count) const
{
	return FString(FMath::Clamp(Len() - Count, 0, Len()), **this);
}

FString FString::Right(int32 Count) const
{
	const int32 Length = FMath::Clamp(Count, 0, Len());
	return FString(Length, **this + Len() - Length);
}

FString FString::RightChop(int32 Count) const
{
	const int32 Start = FMath::Clamp(Count, 0, Len());
	return FString(Len() - Start, **this + Start);
}

FString FString::Mid(int32 Start, int32 Count) const
{
	if (Count <= 0)
	{
		return FString();
	}
	// A negative Start counts against Count, as if the text extended before its first character.
	const int32 First = FMath::Clamp(Start, 0, Len());
	const int64 End = FMath::Clamp(static_cast<int64>(Start) + Count, static_cast<int64>(First), static_cast<int64>(Len()));
	return FString(static_cast<int32>(End) - First, **this + First);
}

FString FString::ToUpper() const
{
	FString Result(*this);
	Result.ToUpperInline();
	return Result;
}

FString FString::ToLower() const
{
	FString Result(*this);
	Result.ToLowerInline();
	return Result;
}

void FString::ToUpperInline()
{
	for (TCHAR& Char : *this)
	{
		Char = FChar::ToUpper(Char);
	}
}

void FString::ToLowerInline()
{
	for (TCHAR& Char : *this)
	{
		Char = FChar::ToLower(Char);
	}
}

FString FString::TrimStart() const
{
	FString Result(*this);
	Result.TrimStartInline();
	return Result;
}

FString FString::TrimEnd() const
{
	FString Result(*this);
	Result.TrimEndInline();
	return Result;
}

FString FString::TrimStartAndEnd() const
{
	FString Result(*this);
	Result.TrimStartAndEndInline();
	return Result;
}

void FString::TrimStartInline()
{
	int32 NumWhitespace = 0;
	while (NumWhitespace < Len() && FChar::IsWhitespace(Data[NumWhitespace]))
	{
		++NumWhitespace;
	}
	RemoveAt(0, NumWhitespace);
}

void FString::TrimEndInline()
{
	int32 End = Len();
	while (End > 0 && FChar::IsWhitespace(Data[End - 1]))
	{
		--End;
	}
	RemoveAt(End, Len() - End);
}

void FString::TrimStartAndEndInline()
{
	TrimEndInline();
	TrimStartInline();
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

int32 FString::ReplaceInline(const TCHAR* SearchText, const TCHAR* ReplacementText, ESearchCase::Type SearchCase)
{
	const int32 SearchLen = SearchText ? FCString::Strlen(SearchText) : 0;
	if (SearchLen == 0 || IsEmpty())
	{
		return 0;
	}
	const int32 ReplacementLen = FCString::Strlen(ReplacementText);
	FString Result;
	int32 NumReplaced = 0;
	int32 Copied = 0;
	for (int32 Index = Find(SearchText, SearchCase); Index != INDEX_NONE; Index = Find(SearchText, SearchCase, ESearchDir::FromStart, Index + SearchLen))
	{
		Result.AppendChars(**this + Copied, Index - Copied);
		Result.AppendChars(ReplacementText, ReplacementLen);
		Copied = Index + SearchLen;
		++NumReplaced;
	}
	if (NumReplaced > 0)
	{
		Result.AppendChars(**this + Copied, Len() - Copied);
		*this = MoveTemp(Result);
	}
	return NumReplaced;
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bInCullEmpty) const
{
	OutArray.Reset();
	const int32 DelimiterLen = FCString::Strlen(Delimiter);
	if (IsEmpty() || DelimiterLen == 0)
	{
		if (!IsEmpty())
		{
			OutArray.Add(*this);
		}
		return OutArray.Num();
	}
	int32 PieceStart = 0;
	while (true)
	{
		const int32 Index = Find(Delimiter, ESearchCase::CaseSensitive, ESearchDir::FromStart, PieceStart);
		const int32 PieceEnd = Index == INDEX_NONE ? Len() : Index;
		if (!bInCullEmpty || PieceEnd > PieceStart)
		{
			OutArray.Emplace(PieceEnd - PieceStart, **this + PieceStart);
		}
		if (Index == INDEX_NONE)
		{
			break;
		}
		PieceStart = Index + DelimiterLen;
	}
	return OutArray.Num();
}

void FString::RemoveAt(int32 Index, int32 Count, bool bAllowShrinking)
{
	check(Index >= 0 && Count >= 0 && Index + Count <= Len());
	if (Count == 0)
	{
		return;
	}
	Data.RemoveAt(Index, Count, bAllowShrinking);
	if (Data.Num() == 1)
	{
		Data.Empty();
	}
}

void FString::InsertAt(int32 Index, TCHAR Character)
{
	InsertAt(Index, Chr(Character));
}

void FString::InsertAt(int32 Index, const FString& Characters)
{
	check(Index >= 0 && Index <= Len());
	if (Characters.IsEmpty())
	{
		return;
	}
	if (IsEmpty())
	{
		*this = Characters;
		return;
	}
	Data.Insert(Characters.Data.GetData(), Characters.Len(), Index);
}

bool FString::IsNumeric() const
{
	if (IsEmpty())
	{
		return false;
	}
	int32 Index = (Data[0] == '-' || Data[0] == '+') ? 1 : 0;
	bool bSeenDot = false;
	bool bSeenDigit = false;
	for (; Index < Len(); ++Index)
	{
		if (Data[Index] == '.' && !bSeenDot)
		{
			bSeenDot = true;
		}
		else if (FChar::IsDigit(Data[Index]))
		{
			bSeenDigit = true;
		}
		else
		{
			return false;
		}
	}
	return bSeenDigit;
}

FString FString::FromInt(int32 Num)
{
	return Printf(TEXT("%d"), Num);
}

FString FString::Chr(TCHAR Character)
{
	return FString(1, &Character);
}

FString FString::SanitizeFloat(double InFloat, int32 InMinFractionalDigits)
{
	FString Result = Printf(TEXT("%f"), InFloat);
	if (!FMath::IsFinite(InFloat))
	{
		return Result;
	}
	int32 DotIndex = INDEX_NONE;
	Result.FindChar('.', DotIndex);
	const int32 KeepAfterDot = FMath::Max(InMinFractionalDigits, 0);
	int32 End = Result.Len();
	while (End > DotIndex + 1 + KeepAfterDot && Result[End - 1] == '0')
	{
		--End;
	}
	if (End == DotIndex + 1)
	{
		// No fractional digit is left, and none is wanted: the point goes too.
		End = DotIndex;
	}
	Result.RemoveAt(End, Result.Len() - End);
	while (KeepAfterDot > 0 && Result.Len() - DotIndex - 1 < KeepAfterDot)
	{
		Result.AppendChar('0');
	}
	return Result;
}

uint32 GetTypeHash(const FString& String)
{
	// FNV-1a over the lower-cased characters.
	uint32 Hash = 2166136261u;
	for (const TCHAR Char : String)
	{
		Hash = (Hash ^ static_cast<uint32>(FChar::ToLower(Char))) * 16777619u;
	}
	return Hash;
}
