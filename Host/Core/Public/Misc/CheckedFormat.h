#pragma once

#include "HAL/Platform.h"

#include <type_traits>

class FString;

/**
 * The printf formats of FString::Printf, checked against the argument types while compiling.
 *
 * Grammar: %[flags][width][.precision][length]conversion with flags "-+ 0#", width and precision
 * as digits or "*" (taken from an int32 argument), length "h", "hh", "l", "ll", "j", "z" or "t",
 * and the conversions d i u x X o c (integers), f F e E g G a A (floating point), s (const TCHAR*),
 * p (any pointer) and %% (a percent sign).
 *
 * Integers without a length, or with "h" or "hh", take 32 bits at most; "l", "ll", "j", "z" and
 * "t" take 64-bit integers. A format that does not fit its arguments fails to compile, reporting
 * a call to PrintfFormatDoesNotMatchItsArguments.
 */
namespace UE::Core::Private
{
enum class EFormatArgKind : uint8
{
	Unsupported,
	SignedInteger,
	UnsignedInteger,
	Floating,
	String,
	Pointer
};

enum class EFormatLength : uint8
{
	Default,
	Short,
	Char,
	Long,
	LongLong,
	IntMax,
	Size,
	PtrDiff
};

/** The kind and size in bytes of one argument. */
struct FFormatArgType
{
	EFormatArgKind Kind = EFormatArgKind::Unsupported;
	uint8 Size = 0;
};

/** One argument as the formatter reads it: integers sign-extended to 64 bits, strings as pointers. */
struct FFormatArgValue
{
	FFormatArgType Type;
	uint64 Integer = 0;
	double Floating = 0.0;
	const void* Pointer = nullptr;
};

/** One parsed conversion; Conversion is 0 when the text after the percent sign is not a valid one. */
struct FFormatSpec
{
	bool bLeftAlign = false;
	bool bPlusSign = false;
	bool bSpaceSign = false;
	bool bZeroPad = false;
	bool bAlternate = false;
	bool bWidthFromArgument = false;
	bool bPrecisionFromArgument = false;
	int32 Width = -1;
	int32 Precision = -1;
	EFormatLength Length = EFormatLength::Default;
	TCHAR Conversion = 0;
	/** The index just after the conversion character. */
	int32 End = 0;
};

constexpr bool IsFormatDigit(TCHAR Char)
{
	return Char >= '0' && Char <= '9';
}

constexpr bool IsFormatConversion(TCHAR Char)
{
	for (const char Candidate : "diuxXocfFeEgGaAsp")
	{
		if (Candidate != 0 && Char == static_cast<TCHAR>(Candidate))
		{
			return true;
		}
	}
	return false;
}

/** Parses the conversion whose percent sign is at Format[PercentIndex]. */
constexpr FFormatSpec ParseFormatSpec(const TCHAR* Format, int32 PercentIndex)
{
	FFormatSpec Spec;
	int32 Index = PercentIndex + 1;
	if (Format[Index] == '%')
	{
		Spec.Conversion = '%';
		Spec.End = Index + 1;
		return Spec;
	}
	for (;; ++Index)
	{
		const TCHAR Flag = Format[Index];
		if (Flag == '-')
		{
			Spec.bLeftAlign = true;
		}
		else if (Flag == '+')
		{
			Spec.bPlusSign = true;
		}
		else if (Flag == ' ')
		{
			Spec.bSpaceSign = true;
		}
		else if (Flag == '0')
		{
			Spec.bZeroPad = true;
		}
		else if (Flag == '#')
		{
			Spec.bAlternate = true;
		}
		else
		{
			break;
		}
	}
	if (Format[Index] == '*')
	{
		Spec.bWidthFromArgument = true;
		++Index;
	}
	else
	{
		for (; IsFormatDigit(Format[Index]); ++Index)
		{
			Spec.Width = (Spec.Width < 0 ? 0 : Spec.Width) * 10 + (Format[Index] - '0');
			if (Spec.Width > 4096)
			{
				return Spec;
			}
		}
	}
	if (Format[Index] == '.')
	{
		++Index;
		if (Format[Index] == '*')
		{
			Spec.bPrecisionFromArgument = true;
			++Index;
		}
		else
		{
			Spec.Precision = 0;
			for (; IsFormatDigit(Format[Index]); ++Index)
			{
				Spec.Precision = Spec.Precision * 10 + (Format[Index] - '0');
				if (Spec.Precision > 4096)
				{
					return Spec;
				}
			}
		}
	}
	switch (Format[Index])
	{
		case 'h':
			++Index;
			Spec.Length = Format[Index] == 'h' ? (++Index, EFormatLength::Char) : EFormatLength::Short;
			break;
		case 'l':
			++Index;
			Spec.Length = Format[Index] == 'l' ? (++Index, EFormatLength::LongLong) : EFormatLength::Long;
			break;
		case 'j':
			++Index;
			Spec.Length = EFormatLength::IntMax;
			break;
		case 'z':
			++Index;
			Spec.Length = EFormatLength::Size;
			break;
		case 't':
			++Index;
			Spec.Length = EFormatLength::PtrDiff;
			break;
		default:
			break;
	}
	if (IsFormatConversion(Format[Index]))
	{
		Spec.Conversion = Format[Index];
		Spec.End = Index + 1;
	}
	return Spec;
}

constexpr bool IsIntegerKind(EFormatArgKind Kind)
{
	return Kind == EFormatArgKind::SignedInteger || Kind == EFormatArgKind::UnsignedInteger;
}

/** Whether a conversion accepts an argument of the given type. */
constexpr bool DoesSpecAccept(const FFormatSpec& Spec, FFormatArgType Arg)
{
	const bool bWideLength = Spec.Length == EFormatLength::Long || Spec.Length == EFormatLength::LongLong || Spec.Length == EFormatLength::IntMax || Spec.Length == EFormatLength::Size || Spec.Length == EFormatLength::PtrDiff;
	switch (Spec.Conversion)
	{
		case 'd':
		case 'i':
		case 'u':
		case 'x':
		case 'X':
		case 'o':
			return IsIntegerKind(Arg.Kind) && (bWideLength ? Arg.Size == 8 : Arg.Size <= 4);
		case 'c':
			return IsIntegerKind(Arg.Kind) && Arg.Size <= 4 && Spec.Length == EFormatLength::Default;
		case 's':
			return Arg.Kind == EFormatArgKind::String && Spec.Length == EFormatLength::Default;
		case 'p':
			return (Arg.Kind == EFormatArgKind::Pointer || Arg.Kind == EFormatArgKind::String) && Spec.Length == EFormatLength::Default;
		default:
			return Arg.Kind == EFormatArgKind::Floating && (Spec.Length == EFormatLength::Default || Spec.Length == EFormatLength::Long);
	}
}

/** Whether every conversion of Format finds a fitting argument and no argument is left over. */
constexpr bool DoesFormatMatch(const TCHAR* Format, const FFormatArgType* Args, int32 NumArgs)
{
	int32 ArgIndex = 0;
	for (int32 Index = 0; Format[Index] != 0; ++Index)
	{
		if (Format[Index] != '%')
		{
			continue;
		}
		const FFormatSpec Spec = ParseFormatSpec(Format, Index);
		if (Spec.Conversion == 0)
		{
			return false;
		}
		Index = Spec.End - 1;
		if (Spec.Conversion == '%')
		{
			continue;
		}
		FFormatSpec StarSpec;
		StarSpec.Conversion = 'd';
		if (Spec.bWidthFromArgument && (ArgIndex >= NumArgs || !DoesSpecAccept(StarSpec, Args[ArgIndex++])))
		{
			return false;
		}
		if (Spec.bPrecisionFromArgument && (ArgIndex >= NumArgs || !DoesSpecAccept(StarSpec, Args[ArgIndex++])))
		{
			return false;
		}
		if (ArgIndex >= NumArgs || !DoesSpecAccept(Spec, Args[ArgIndex++]))
		{
			return false;
		}
	}
	return ArgIndex == NumArgs;
}

template<typename T>
constexpr FFormatArgType DescribeFormatArg()
{
	using ArgType = std::remove_cv_t<T>;
	if constexpr (std::is_enum_v<ArgType>)
	{
		return DescribeFormatArg<std::underlying_type_t<ArgType>>();
	}
	else if constexpr (std::is_integral_v<ArgType>)
	{
		return {std::is_signed_v<ArgType> ? EFormatArgKind::SignedInteger : EFormatArgKind::UnsignedInteger, static_cast<uint8>(sizeof(ArgType))};
	}
	else if constexpr (std::is_floating_point_v<ArgType> && sizeof(ArgType) <= sizeof(double))
	{
		return {EFormatArgKind::Floating, static_cast<uint8>(sizeof(ArgType))};
	}
	else if constexpr (std::is_same_v<ArgType, const TCHAR*> || std::is_same_v<ArgType, TCHAR*>)
	{
		return {EFormatArgKind::String, static_cast<uint8>(sizeof(ArgType))};
	}
	else if constexpr (std::is_pointer_v<ArgType> || std::is_null_pointer_v<ArgType>)
	{
		return {EFormatArgKind::Pointer, static_cast<uint8>(sizeof(ArgType))};
	}
	else
	{
		return {};
	}
}

template<typename T>
FFormatArgValue MakeFormatArgValue(T Arg)
{
	FFormatArgValue Value;
	Value.Type = DescribeFormatArg<T>();
	if constexpr (std::is_enum_v<T>)
	{
		Value.Integer = static_cast<uint64>(static_cast<std::underlying_type_t<T>>(Arg));
	}
	else if constexpr (std::is_integral_v<T>)
	{
		// Signed values sign-extend, so that every width reads back through the low bytes.
		Value.Integer = std::is_signed_v<T> ? static_cast<uint64>(static_cast<int64>(Arg)) : static_cast<uint64>(Arg);
	}
	else if constexpr (std::is_floating_point_v<T>)
	{
		Value.Floating = static_cast<double>(Arg);
	}
	else if constexpr (std::is_pointer_v<T>)
	{
		Value.Pointer = static_cast<const void*>(Arg);
	}
	return Value;
}

/** Deliberately not constexpr: a checked format that reaches it fails to compile, naming it in the error. */
inline void PrintfFormatDoesNotMatchItsArguments()
{
}

/**
 * A printf format known while compiling to fit ArgTypes. The check needs consteval (C++20); a C++17
 * translation unit, as Unreal Build Tool compiles a plug-in by default, takes the format unchecked.
 */
template<typename... ArgTypes>
class TCheckedFormat
{
public:
#if defined(__cpp_consteval)
	consteval TCheckedFormat(const TCHAR* InFormat)
		: Format(InFormat)
	{
		constexpr FFormatArgType Types[] = {DescribeFormatArg<ArgTypes>()..., FFormatArgType{}};
		if (!DoesFormatMatch(InFormat, Types, static_cast<int32>(sizeof...(ArgTypes))))
		{
			PrintfFormatDoesNotMatchItsArguments();
		}
	}
#else
	constexpr TCheckedFormat(const TCHAR* InFormat)
		: Format(InFormat)
	{
	}
#endif

	const TCHAR* Get() const
	{
		return Format;
	}

private:
	const TCHAR* Format;
};

/** Appends the formatted text; Args holds one value per argument the format consumes. */
CORE_API void AppendFormatted(FString& Out, const TCHAR* Format, const FFormatArgValue* Args);
} // namespace UE::Core::Private
