#pragma once

#include "CoreTypes.h"

class UClass;
class UScriptStruct;

// The reflection markers. The compiler sees nothing of them; the header tool reads them and writes
// each header's .generated.h and .gen.cpp.
#define UCLASS(...)
#define USTRUCT(...)
#define UENUM(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define UPARAM(...)
#define UMETA(...)

// GENERATED_BODY() stands for a macro named after the header (CURRENT_FILE_ID, defined by the
// .generated.h) and the line it is written on, which the .generated.h defines.
#define BODY_MACRO_COMBINE_INNER(A, B, C, D) A##B##C##D
#define BODY_MACRO_COMBINE(A, B, C, D) BODY_MACRO_COMBINE_INNER(A, B, C, D)
#define GENERATED_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY)
#define GENERATED_USTRUCT_BODY(...) GENERATED_BODY()
#define GENERATED_UCLASS_BODY(...) GENERATED_BODY()

/** The reflection of a reflected struct type; defined by the struct's .gen.cpp. */
template<typename T>
UScriptStruct* StaticStruct();

/** The reflection of a reflected class; defined by the class's .gen.cpp. */
template<typename T>
UClass* StaticClass();

class UEnum;

/** The reflection of a UENUM; defined by the enumeration's .gen.cpp. */
template<typename T>
UEnum* StaticEnum();

#define ENUM_CLASS_FLAGS_OPERATORS(Enum)                                           \
	constexpr Enum operator|(Enum A, Enum B)                                       \
	{                                                                              \
		return static_cast<Enum>(static_cast<uint64>(A) | static_cast<uint64>(B)); \
	}                                                                              \
	constexpr Enum operator&(Enum A, Enum B)                                       \
	{                                                                              \
		return static_cast<Enum>(static_cast<uint64>(A) & static_cast<uint64>(B)); \
	}                                                                              \
	constexpr Enum operator~(Enum A)                                               \
	{                                                                              \
		return static_cast<Enum>(~static_cast<uint64>(A));                         \
	}                                                                              \
	constexpr Enum& operator|=(Enum& A, Enum B)                                    \
	{                                                                              \
		return A = A | B;                                                          \
	}                                                                              \
	constexpr Enum& operator&=(Enum& A, Enum B)                                    \
	{                                                                              \
		return A = A & B;                                                          \
	}

/** State of an object. */
enum EObjectFlags : uint32
{
	RF_NoFlags = 0,
	RF_Public = 1u << 0,
	RF_Transient = 1u << 1,
	RF_ClassDefaultObject = 1u << 2,
	RF_BeginDestroyed = 1u << 3,
	RF_FinishDestroyed = 1u << 4,
};
ENUM_CLASS_FLAGS_OPERATORS(EObjectFlags)

/** What a class declaration said about the class. */
enum EClassFlags : uint32
{
	CLASS_None = 0,
	CLASS_Abstract = 1u << 0,
	CLASS_MinimalAPI = 1u << 1,
	CLASS_Native = 1u << 2,
	CLASS_Transient = 1u << 3,
	CLASS_Config = 1u << 4,
	CLASS_DefaultConfig = 1u << 5,
};
ENUM_CLASS_FLAGS_OPERATORS(EClassFlags)

/** What a UFUNCTION declaration said about the function. */
enum EFunctionFlags : uint32
{
	FUNC_None = 0,
	FUNC_Final = 1u << 0,
	FUNC_Native = 1u << 1,
	FUNC_Static = 1u << 2,
	FUNC_Public = 1u << 3,
	FUNC_Private = 1u << 4,
	FUNC_Protected = 1u << 5,
	FUNC_Delegate = 1u << 6,
	FUNC_MulticastDelegate = 1u << 7,
	FUNC_HasOutParms = 1u << 8,
	FUNC_BlueprintCallable = 1u << 9,
	FUNC_BlueprintPure = 1u << 10,
	FUNC_BlueprintAuthorityOnly = 1u << 11,
	FUNC_Const = 1u << 12,
};
ENUM_CLASS_FLAGS_OPERATORS(EFunctionFlags)

/** What a UPROPERTY declaration, or a parameter's declaration, said about the value. */
enum EPropertyFlags : uint64
{
	CPF_None = 0,
	CPF_Edit = 1ull << 0,
	CPF_ConstParm = 1ull << 1,
	CPF_BlueprintVisible = 1ull << 2,
	CPF_BlueprintReadOnly = 1ull << 3,
	CPF_Parm = 1ull << 4,
	CPF_OutParm = 1ull << 5,
	CPF_ReturnParm = 1ull << 6,
	CPF_ReferenceParm = 1ull << 7,
	CPF_BlueprintAssignable = 1ull << 8,
	CPF_BlueprintCallable = 1ull << 9,
	CPF_EditConst = 1ull << 10,
	CPF_DisableEditOnTemplate = 1ull << 11,
	CPF_DisableEditOnInstance = 1ull << 12,
	CPF_Transient = 1ull << 13,
	CPF_Config = 1ull << 14,
};
ENUM_CLASS_FLAGS_OPERATORS(EPropertyFlags)
