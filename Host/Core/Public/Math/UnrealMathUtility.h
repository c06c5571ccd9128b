#pragma once

#include "HAL/Platform.h"

#include <cmath>
#include <type_traits>

#define UE_PI (3.1415926535897932f)
#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define UE_DOUBLE_SMALL_NUMBER (1.e-8)
#define UE_DOUBLE_KINDA_SMALL_NUMBER (1.e-4)

/** Scalar maths. Conversions to integers return int32, as the engine's do. */
struct FMath
{
	template<typename T>
	static constexpr FORCEINLINE T Min(const T A, const T B)
	{
		return B < A ? B : A;
	}

	template<typename T>
	static constexpr FORCEINLINE T Max(const T A, const T B)
	{
		return A < B ? B : A;
	}

	template<typename T>
	static constexpr FORCEINLINE T Clamp(const T X, const T MinValue, const T MaxValue)
	{
		return X < MinValue ? MinValue : (MaxValue < X ? MaxValue : X);
	}

	template<typename T>
	static constexpr FORCEINLINE T Abs(const T A)
	{
		return A < T(0) ? -A : A;
	}

	/** -1, 0 or 1. */
	template<typename T>
	static constexpr FORCEINLINE T Sign(const T A)
	{
		return A > T(0) ? T(1) : (A < T(0) ? T(-1) : T(0));
	}

	template<typename T>
	static constexpr FORCEINLINE T Square(const T A)
	{
		return A * A;
	}

	template<typename T, typename U>
	static constexpr FORCEINLINE T Lerp(const T& A, const T& B, const U& Alpha)
	{
		return static_cast<T>(A + Alpha * (B - A));
	}

	/** Rounds a division of non-negative integers up. */
	template<typename T>
	static constexpr FORCEINLINE T DivideAndRoundUp(T Dividend, T Divisor)
	{
		return (Dividend + Divisor - 1) / Divisor;
	}

	template<typename T>
	static constexpr FORCEINLINE bool IsPowerOfTwo(T Value)
	{
		return Value > 0 && (Value & (Value - 1)) == 0;
	}

	static FORCEINLINE int32 TruncToInt(float F)
	{
		return static_cast<int32>(F);
	}

	static FORCEINLINE int32 TruncToInt(double F)
	{
		return static_cast<int32>(F);
	}

	static FORCEINLINE int32 FloorToInt(float F)
	{
		return static_cast<int32>(std::floor(F));
	}

	static FORCEINLINE int32 FloorToInt(double F)
	{
		return static_cast<int32>(std::floor(F));
	}

	static FORCEINLINE int32 CeilToInt(float F)
	{
		return static_cast<int32>(std::ceil(F));
	}

	static FORCEINLINE int32 CeilToInt(double F)
	{
		return static_cast<int32>(std::ceil(F));
	}

	/** Rounds halves up (towards positive infinity), as the engine does. */
	static FORCEINLINE int32 RoundToInt(float F)
	{
		return FloorToInt(F + 0.5f);
	}

	static FORCEINLINE int32 RoundToInt(double F)
	{
		return FloorToInt(F + 0.5);
	}

	static FORCEINLINE float FloorToFloat(float F)
	{
		return std::floor(F);
	}

	static FORCEINLINE double FloorToDouble(double F)
	{
		return std::floor(F);
	}

	static FORCEINLINE float RoundToFloat(float F)
	{
		return std::floor(F + 0.5f);
	}

	static FORCEINLINE double RoundToDouble(double F)
	{
		return std::floor(F + 0.5);
	}

	template<typename T>
	static FORCEINLINE T Sqrt(T Value)
	{
		return std::sqrt(Value);
	}

	template<typename T>
	static FORCEINLINE T InvSqrt(T Value)
	{
		return T(1) / std::sqrt(Value);
	}

	template<typename T>
	static FORCEINLINE T Sin(T Value)
	{
		return std::sin(Value);
	}

	template<typename T>
	static FORCEINLINE T Cos(T Value)
	{
		return std::cos(Value);
	}

	template<typename T>
	static FORCEINLINE T Tan(T Value)
	{
		return std::tan(Value);
	}

	template<typename T>
	static FORCEINLINE T Atan2(T Y, T X)
	{
		return std::atan2(Y, X);
	}

	template<typename T>
	static FORCEINLINE T Pow(T A, T B)
	{
		return std::pow(A, B);
	}

	template<typename T>
	static FORCEINLINE T Exp(T Value)
	{
		return std::exp(Value);
	}

	template<typename T>
	static FORCEINLINE T Loge(T Value)
	{
		return std::log(Value);
	}

	template<typename T>
	static FORCEINLINE T Log2(T Value)
	{
		return std::log2(Value);
	}

	template<typename T>
	static FORCEINLINE T LogX(T Base, T Value)
	{
		return std::log(Value) / std::log(Base);
	}

	template<typename T>
	static FORCEINLINE T Fmod(T X, T Y)
	{
		return std::fmod(X, Y);
	}

	template<typename T>
	static FORCEINLINE bool IsNaN(T Value)
	{
		return std::isnan(Value);
	}

	template<typename T>
	static FORCEINLINE bool IsFinite(T Value)
	{
		return std::isfinite(Value);
	}

	static FORCEINLINE bool IsNearlyEqual(float A, float B, float ErrorTolerance = UE_SMALL_NUMBER)
	{
		return Abs(A - B) <= ErrorTolerance;
	}

	static FORCEINLINE bool IsNearlyEqual(double A, double B, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER)
	{
		return Abs(A - B) <= ErrorTolerance;
	}

	static FORCEINLINE bool IsNearlyZero(float Value, float ErrorTolerance = UE_SMALL_NUMBER)
	{
		return Abs(Value) <= ErrorTolerance;
	}

	static FORCEINLINE bool IsNearlyZero(double Value, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER)
	{
		return Abs(Value) <= ErrorTolerance;
	}
};
