#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

/** Text forms of an FGuid, shown for A=0x01234567, B=0x89ABCDEF, C=0x01234567, D=0x89ABCDEF. */
enum class EGuidFormats
{
	/** 0123456789ABCDEF0123456789ABCDEF */
	Digits,
	/** 0123456789abcdef0123456789abcdef */
	DigitsLower,
	/** 01234567-89AB-CDEF-0123-456789ABCDEF */
	DigitsWithHyphens,
	/** 01234567-89ab-cdef-0123-456789abcdef */
	DigitsWithHyphensLower,
	/** {01234567-89AB-CDEF-0123-456789ABCDEF} */
	DigitsWithHyphensInBraces,
	/** (01234567-89AB-CDEF-0123-456789ABCDEF) */
	DigitsWithHyphensInParentheses,
	/** {0x01234567,0x89AB,0xCDEF,{0x01,0x23,0x45,0x67,0x89,0xAB,0xCD,0xEF}} */
	HexValuesInBraces,
	/** 01234567-89ABCDEF-01234567-89ABCDEF */
	UniqueObjectGuid
};

/** A 128-bit identifier of four 32-bit words; the all-zero value is the invalid one. */
struct CORE_API FGuid
{
	FGuid() = default;

	FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD)
		: A(InA), B(InB), C(InC), D(InD)
	{
	}

	/** A fresh random identifier from the operating system's strong random source; never all zero. */
	static FGuid NewGuid();

	bool IsValid() const
	{
		return (A | B | C | D) != 0;
	}

	void Invalidate()
	{
		A = B = C = D = 0;
	}

	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;
	void AppendString(FString& Out, EGuidFormats Format = EGuidFormats::Digits) const;

	/**
	 * Reads any of the text forms of EGuidFormats, hex digits in either case. On failure returns
	 * false and sets OutGuid to zero.
	 */
	static bool Parse(const FString& GuidString, FGuid& OutGuid);

	/** Reads exactly the given form; on failure returns false and sets OutGuid to zero. */
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	friend bool operator==(const FGuid& X, const FGuid& Y)
	{
		return ((X.A ^ Y.A) | (X.B ^ Y.B) | (X.C ^ Y.C) | (X.D ^ Y.D)) == 0;
	}

	friend bool operator!=(const FGuid& X, const FGuid& Y)
	{
		return !(X == Y);
	}

	/** Orders by A, then B, C and D. */
	friend bool operator<(const FGuid& X, const FGuid& Y)
	{
		return X.A != Y.A ? X.A < Y.A : (X.B != Y.B ? X.B < Y.B : (X.C != Y.C ? X.C < Y.C : X.D < Y.D));
	}

	friend uint32 GetTypeHash(const FGuid& Guid)
	{
		return HashCombine(HashCombine(Guid.A, Guid.B), HashCombine(Guid.C, Guid.D));
	}

	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;
};
