#include "Misc/CheckedFormat.h"

#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"

#include <cstdio>

namespace UE::Core::Private
{
namespace
{
// Beyond this a width or precision is surely a mistake, and would only cost memory.
constexpr int32 MaxFieldSize = 4096;

void AppendPadding(FString& Out, int32 Count)
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Out.AppendChar(' ');
	}
}

void AppendPadded(FString& Out, const FFormatSpec& Spec, const TCHAR* Text, int32 Length)
{
	const int32 Padding = FMath::Max(Spec.Width - Length, 0);
	if (!Spec.bLeftAlign)
	{
		AppendPadding(Out, Padding);
	}
	Out.AppendChars(Text, Length);
	if (Spec.bLeftAlign)
	{
		AppendPadding(Out, Padding);
	}
}

/** The conversion rebuilt as a narrow printf format for snprintf. */
struct FNarrowSpec
{
	char Text[32];
};

/** Rebuilds the conversion as a narrow printf format, with LengthText in place of the original length. */
FNarrowSpec MakeNarrowSpec(const FFormatSpec& Spec, const char* LengthText)
{
	FNarrowSpec Narrow;
	char* Out = Narrow.Text;
	*Out++ = '%';
	const bool Flags[] = {Spec.bLeftAlign, Spec.bPlusSign, Spec.bSpaceSign, Spec.bZeroPad, Spec.bAlternate};
	const char FlagChars[] = "-+ 0#";
	for (int32 Index = 0; Index < 5; ++Index)
	{
		if (Flags[Index])
		{
			*Out++ = FlagChars[Index];
		}
	}
	// Widths and precisions are at most MaxFieldSize, so the text fits with room to spare.
	if (Spec.Width >= 0)
	{
		Out += std::snprintf(Out, 8, "%d", Spec.Width);
	}
	if (Spec.Precision >= 0)
	{
		Out += std::snprintf(Out, 9, ".%d", Spec.Precision);
	}
	for (; *LengthText; ++LengthText)
	{
		*Out++ = *LengthText;
	}
	*Out++ = static_cast<char>(Spec.Conversion);
	*Out = 0;
	return Narrow;
}

template<typename ValueType>
void AppendNarrowFormatted(FString& Out, const FNarrowSpec& NarrowSpec, ValueType Value)
{
	char Buffer[128];
	const int Needed = std::snprintf(Buffer, sizeof(Buffer), NarrowSpec.Text, Value);
	if (Needed < 0)
	{
		return;
	}
	if (Needed < static_cast<int>(sizeof(Buffer)))
	{
		Out.Append(FString(Needed, Buffer));
		return;
	}
	TArray<char> Large;
	Large.SetNumUninitialized(Needed + 1);
	std::snprintf(Large.GetData(), static_cast<SIZE_T>(Large.Num()), NarrowSpec.Text, Value);
	Out.Append(FString(Needed, Large.GetData()));
}

void AppendConversion(FString& Out, const FFormatSpec& Spec, const FFormatArgValue& Arg)
{
	// Arguments narrower than int are promoted, as printf's variadic arguments are.
	const bool bWide = Arg.Type.Size == 8;
	switch (Spec.Conversion)
	{
		case 's':
		{
			const TCHAR* Text = Arg.Pointer ? static_cast<const TCHAR*>(Arg.Pointer) : TEXT("(null)");
			int32 Length = 0;
			while (Text[Length] != 0 && (Spec.Precision < 0 || Length < Spec.Precision))
			{
				++Length;
			}
			AppendPadded(Out, Spec, Text, Length);
			break;
		}
		case 'c':
		{
			const TCHAR Char = static_cast<TCHAR>(Arg.Integer);
			AppendPadded(Out, Spec, &Char, 1);
			break;
		}
		case 'd':
		case 'i':
		{
			const long long Value = bWide ? static_cast<long long>(Arg.Integer) : static_cast<long long>(static_cast<int32>(static_cast<uint32>(Arg.Integer)));
			AppendNarrowFormatted(Out, MakeNarrowSpec(Spec, "ll"), Value);
			break;
		}
		case 'u':
		case 'x':
		case 'X':
		case 'o':
		{
			const unsigned long long Value = bWide ? Arg.Integer : static_cast<uint32>(Arg.Integer);
			AppendNarrowFormatted(Out, MakeNarrowSpec(Spec, "ll"), Value);
			break;
		}
		case 'p':
			AppendNarrowFormatted(Out, MakeNarrowSpec(Spec, ""), Arg.Pointer);
			break;
		default:
			AppendNarrowFormatted(Out, MakeNarrowSpec(Spec, ""), Arg.Floating);
			break;
	}
}
} // namespace

void AppendFormatted(FString& Out, const TCHAR* Format, const FFormatArgValue* Args)
{
	int32 ArgIndex = 0;
	int32 LiteralStart = 0;
	int32 Index = 0;
	while (Format[Index] != 0)
	{
		if (Format[Index] != '%')
		{
			++Index;
			continue;
		}
		Out.AppendChars(Format + LiteralStart, Index - LiteralStart);
		FFormatSpec Spec = ParseFormatSpec(Format, Index);
		check(Spec.Conversion != 0);
		Index = Spec.End;
		LiteralStart = Index;
		if (Spec.Conversion == '%')
		{
			Out.AppendChar('%');
			continue;
		}
		if (Spec.bWidthFromArgument)
		{
			// As in printf, a negative width read from an argument means left alignment.
			const int32 Width = static_cast<int32>(Args[ArgIndex++].Integer);
			Spec.bLeftAlign = Spec.bLeftAlign || Width < 0;
			Spec.Width = FMath::Min(FMath::Abs(Width), MaxFieldSize);
		}
		if (Spec.bPrecisionFromArgument)
		{
			const int32 Precision = static_cast<int32>(Args[ArgIndex++].Integer);
			Spec.Precision = Precision < 0 ? -1 : FMath::Min(Precision, MaxFieldSize);
		}
		AppendConversion(Out, Spec, Args[ArgIndex++]);
	}
	Out.AppendChars(Format + LiteralStart, Index - LiteralStart);
}
} // namespace UE::Core::Private
