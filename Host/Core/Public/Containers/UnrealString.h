#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "Math/NumericLimits.h"
#include "Misc/CString.h"
#include "Misc/CheckedFormat.h"
#include "Templates/Identity.h"

#include <type_traits>

/**
 * A growable text of UTF-16 TCHARs. Its character array ends with a null terminator whenever
 * the text is not empty, so operator* always yields a null-terminated string.
 *
 * As in the engine, operator==, operator< and the map hash ignore (ASCII) case; Equals and
 * Compare are case-sensitive unless told otherwise; searches ignore case unless told otherwise.
 */
class CORE_API FString
{
public:
	using ElementType = TCHAR;

	FString() = default;
	FString(const FString&) = default;
	FString(FString&&) = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&&) = default;

	FString(const TCHAR* Str);

	/** Converts UTF-8 (and so ASCII) text; invalid sequences become U+FFFD. */
	FString(const ANSICHAR* Str);
	FString(const UTF8CHAR* Str);

	/** The first InCount characters of InSrc, which need no terminator. */
	FString(int32 InCount, const TCHAR* InSrc);
	FString(int32 InCount, const ANSICHAR* InSrc);

	FString& operator=(const TCHAR* Str);

	FORCEINLINE TCHAR& operator[](int32 Index)
	{
		check(IsValidIndex(Index));
		return Data.GetData()[Index];
	}

	FORCEINLINE const TCHAR& operator[](int32 Index) const
	{
		check(IsValidIndex(Index));
		return Data.GetData()[Index];
	}

	/** The text as a null-terminated string, valid until the text changes. */
	FORCEINLINE const TCHAR* operator*() const
	{
		return Data.Num() ? Data.GetData() : TEXT("");
	}

	/** The characters including the terminator (none when empty); changing them must keep the terminator. */
	FORCEINLINE TArray<TCHAR>& GetCharArray()
	{
		return Data;
	}

	FORCEINLINE const TArray<TCHAR>& GetCharArray() const
	{
		return Data;
	}

	FORCEINLINE int32 Len() const
	{
		return Data.Num() ? Data.Num() - 1 : 0;
	}

	FORCEINLINE bool IsEmpty() const
	{
		return Data.Num() <= 1;
	}

	FORCEINLINE bool IsValidIndex(int32 Index) const
	{
		return Index >= 0 && Index < Len();
	}

	/** Clears the text and sizes its allocation for Slack characters. */
	void Empty(int32 Slack = 0)
	{
		Data.Empty(Slack ? Slack + 1 : 0);
	}

	/** Clears the text but keeps its allocation if it holds NewReservedSize characters. */
	void Reset(int32 NewReservedSize = 0)
	{
		Data.Reset(NewReservedSize ? NewReservedSize + 1 : 0);
	}

	void Reserve(int32 CharacterCount)
	{
		Data.Reserve(CharacterCount + 1);
	}

	void Shrink()
	{
		Data.Shrink();
	}

	FString& Append(const FString& Text)
	{
		AppendChars(Text.Data.GetData(), Text.Len());
		return *this;
	}

	FString& Append(const TCHAR* Text)
	{
		AppendChars(Text, FCString::Strlen(Text));
		return *this;
	}

	FString& Append(const TCHAR* Text, int32 Count)
	{
		AppendChars(Text, Count);
		return *this;
	}

	FString& AppendChar(TCHAR InChar);

	/** Appends Count characters of Str, which needs no terminator. */
	void AppendChars(const TCHAR* Str, int32 Count);

	FString& operator+=(const FString& Text)
	{
		return Append(Text);
	}

	FString& operator+=(const TCHAR* Text)
	{
		return Append(Text);
	}

	FString& operator+=(TCHAR InChar)
	{
		return AppendChar(InChar);
	}

	friend FString operator+(const FString& Lhs, const FString& Rhs);
	friend FString operator+(FString&& Lhs, const FString& Rhs);
	friend FString operator+(const FString& Lhs, const TCHAR* Rhs);
	friend FString operator+(FString&& Lhs, const TCHAR* Rhs);
	friend FString operator+(const TCHAR* Lhs, const FString& Rhs);

	/** Case-insensitive, as in the engine. */
	friend bool operator==(const FString& Lhs, const FString& Rhs)
	{
		return Lhs.Len() == Rhs.Len() && FCString::Stricmp(*Lhs, *Rhs) == 0;
	}

	friend bool operator==(const FString& Lhs, const TCHAR* Rhs)
	{
		return FCString::Stricmp(*Lhs, Rhs) == 0;
	}

	// C++17 derives neither != from == nor the swapped operands.
	friend bool operator==(const TCHAR* Lhs, const FString& Rhs)
	{
		return Rhs == Lhs;
	}

	friend bool operator!=(const FString& Lhs, const FString& Rhs)
	{
		return !(Lhs == Rhs);
	}

	friend bool operator!=(const FString& Lhs, const TCHAR* Rhs)
	{
		return !(Lhs == Rhs);
	}

	friend bool operator!=(const TCHAR* Lhs, const FString& Rhs)
	{
		return !(Rhs == Lhs);
	}

	/** Case-insensitive ordering. */
	friend bool operator<(const FString& Lhs, const FString& Rhs)
	{
		return FCString::Stricmp(*Lhs, *Rhs) < 0;
	}

	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	/** Negative, zero or positive as this text orders before, with or after Other. */
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	/**
	 * The index of SubStr, or INDEX_NONE. StartPosition is where the search begins (from the end,
	 * the last index a match may start at); INDEX_NONE searches all of the text.
	 */
	int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;

	int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		return Find(*SubStr, SearchCase, SearchDir, StartPosition);
	}

	bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}

	bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(*SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}

	/** Finds the first occurrence of a character (case-sensitive). */
	bool FindChar(TCHAR InChar, int32& OutIndex) const;
	bool FindLastChar(TCHAR InChar, int32& OutIndex) const;

	bool StartsWith(const TCHAR* InPrefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool StartsWith(const FString& InPrefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const TCHAR* InSuffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& InSuffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	/**
	 * Splits at the first (or, from the end, the last) occurrence of InS into the text before and
	 * after it. Either output may be null or point at this text. On false both are left untouched.
	 */
	bool Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const;

	/** Substrings; counts are clamped to the text, so out-of-range requests give shorter results. */
	FString Left(int32 Count) const;
	FString LeftChop(int32 Count) const;
	FString Right(int32 Count) const;
	FString RightChop(int32 Count) const;
	FString Mid(int32 Start, int32 Count = MAX_int32) const;

	FString ToUpper() const;
	FString ToLower() const;
	void ToUpperInline();
	void ToLowerInline();

	FString TrimStart() const;
	FString TrimEnd() const;
	FString TrimStartAndEnd() const;
	void TrimStartInline();
	void TrimEndInline();
	void TrimStartAndEndInline();

	/** Replaces every occurrence of From with To; an empty From changes nothing. */
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	/** Replaces in place; returns the number of replacements. */
	int32 ReplaceInline(const TCHAR* SearchText, const TCHAR* ReplacementText, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	/** Splits at every (case-sensitive) Delimiter into OutArray, which is emptied first; returns its new size. */
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bInCullEmpty = true) const;

	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true);
	void InsertAt(int32 Index, TCHAR Character);
	void InsertAt(int32 Index, const FString& Characters);

	/** True for an optionally signed decimal number with at most one decimal point. */
	bool IsNumeric() const;

	/** FCString::ToBool of the text: "true", "yes" or "on" in any case, or a non-zero integer. */
	bool ToBool() const
	{
		return FCString::ToBool(**this);
	}

	static FString FromInt(int32 Num);
	static FString Chr(TCHAR Character);

	/**
	 * A number with as few fractional digits as keep its "%f" value, but at least InMinFractionalDigits:
	 * 2.0 gives "2.0", 0.25 gives "0.25".
	 */
	static FString SanitizeFloat(double InFloat, int32 InMinFractionalDigits = 1);

	/** Joins the elements of a range of texts with a separator. */
	template<typename RangeType>
	static FString Join(const RangeType& Range, const TCHAR* Separator)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Element : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			Result += Element;
			bFirst = false;
		}
		return Result;
	}

	/** Formats like printf; the format must be a TEXT literal that fits the arguments (see Misc/CheckedFormat.h). */
	template<typename... Types>
	[[nodiscard]] static FString Printf(UE::Core::Private::TCheckedFormat<TIdentity_T<Types>...> Format, Types... Args)
	{
		FString Result;
		Result.Appendf<Types...>(Format, Args...);
		return Result;
	}

	/** Appends formatted text, as Printf. */
	template<typename... Types>
	FString& Appendf(UE::Core::Private::TCheckedFormat<TIdentity_T<Types>...> Format, Types... Args)
	{
		const UE::Core::Private::FFormatArgValue Values[] = {UE::Core::Private::MakeFormatArgValue(Args)..., {}};
		UE::Core::Private::AppendFormatted(*this, Format.Get(), Values);
		return *this;
	}

	FORCEINLINE TCHAR* begin()
	{
		return Data.GetData();
	}

	FORCEINLINE const TCHAR* begin() const
	{
		return Data.GetData();
	}

	FORCEINLINE TCHAR* end()
	{
		return Data.GetData() + Len();
	}

	FORCEINLINE const TCHAR* end() const
	{
		return Data.GetData() + Len();
	}

private:
	TArray<TCHAR> Data;
};

/** Hashes ignoring ASCII case, consistent with operator==. */
CORE_API uint32 GetTypeHash(const FString& String);
