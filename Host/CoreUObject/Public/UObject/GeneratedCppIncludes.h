#pragma once

// What the header tool's .gen.cpp files build their reflection data with. Not for hand-written code.

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/UObjectGlobals.h"

#include <new>
#include <type_traits>

namespace UE::CoreUObject::Private
{
struct FMetaDataPairParams
{
	const TCHAR* Key;
	const TCHAR* Value;
};

struct FPropertyParams;
using FPropertyFactory = FProperty* (*)(UStruct* Owner, const FPropertyParams& Params);

struct FPropertyParams
{
	const TCHAR* Name;
	const TCHAR* CppType;
	int32 Offset;
	EPropertyFlags Flags;
	const FMetaDataPairParams* MetaData;
	int32 NumMetaData;
	FPropertyFactory Create;
};

struct FFunctionParams
{
	const TCHAR* Name;
	EFunctionFlags Flags;
	const FPropertyParams* Parameters;
	int32 NumParameters;
	const FMetaDataPairParams* MetaData;
	int32 NumMetaData;
};

struct FStructParams
{
	const TCHAR* PackageName;
	const TCHAR* Name;
	UScriptStruct* (*Super)();
	const UScriptStruct::ICppStructOps* CppStructOps;
	int32 Size;
	int32 Alignment;
	const FMetaDataPairParams* MetaData;
	int32 NumMetaData;
	const FPropertyParams* Properties;
	int32 NumProperties;
};

struct FClassParams
{
	const TCHAR* PackageName;
	const TCHAR* Name;
	UClass* (*Super)();
	EClassFlags Flags;
	UClass::ClassConstructorType Constructor;
	int32 Size;
	int32 Alignment;
	const FMetaDataPairParams* MetaData;
	int32 NumMetaData;
	const FPropertyParams* Properties;
	int32 NumProperties;
	const FFunctionParams* Functions;
	int32 NumFunctions;
};

COREUOBJECT_API UScriptStruct* ConstructScriptStruct(const FStructParams& Params);
COREUOBJECT_API UClass* ConstructClass(const FClassParams& Params);
COREUOBJECT_API UFunction* ConstructDelegateSignature(const TCHAR* PackageName, const FFunctionParams& Params);

template<typename T>
concept CReflectedStruct = requires
{
	{
		T::StaticStruct()
		} -> std::convertible_to<UScriptStruct*>;
};

template<typename T>
concept CDynamicMulticastDelegate = requires
{
	{
		T::StaticSignature()
		} -> std::convertible_to<UFunction*>;
};

/** Builds the property that describes a value of type T: struct values and events carry their reflection. */
template<typename T>
struct TPropertyFactory
{
	static FProperty* Create(UStruct* Owner, const FPropertyParams& Params)
	{
		using FValue = std::remove_cvref_t<T>;
		if constexpr (CReflectedStruct<FValue>)
		{
			return new FStructProperty(Owner, Params.Name, Params.CppType, Params.Offset, Params.Flags, FValue::StaticStruct());
		}
		else if constexpr (CDynamicMulticastDelegate<FValue>)
		{
			return new FMulticastDelegateProperty(Owner, Params.Name, Params.CppType, Params.Offset, Params.Flags, FValue::StaticSignature());
		}
		else
		{
			return new FProperty(Owner, Params.Name, Params.CppType, Params.Offset, Params.Flags);
		}
	}
};

template<typename T>
struct TCppStructOps final : UScriptStruct::ICppStructOps
{
	static const TCppStructOps& Get()
	{
		static const TCppStructOps Ops;
		return Ops;
	}

	virtual void Construct(void* Dest) const override
	{
		new (Dest) T();
	}

	virtual void Destruct(void* Dest) const override
	{
		static_cast<T*>(Dest)->~T();
	}

	virtual void Copy(void* Dest, const void* Src) const override
	{
		*static_cast<T*>(Dest) = *static_cast<const T*>(Src);
	}
};

/** Builds an object of class T through whichever constructor T has: the initializer one, or the default one. */
template<class T>
struct TClassConstructor
{
	static constexpr UClass::ClassConstructorType Get()
	{
		if constexpr (std::is_abstract_v<T>)
		{
			return nullptr;
		}
		else
		{
			return &Construct;
		}
	}

	static UObject* Construct(const FObjectInitializer& ObjectInitializer)
	{
		if constexpr (std::is_abstract_v<T>)
		{
			return nullptr;
		}
		else if constexpr (std::is_constructible_v<T, const FObjectInitializer&>)
		{
			return new T(ObjectInitializer);
		}
		else
		{
			return new T();
		}
	}
};

/** Registers a struct when its module is loaded; forgets it when the module goes. */
struct COREUOBJECT_API FCompiledInStruct
{
	explicit FCompiledInStruct(UScriptStruct* (*InStaticStruct)());
	~FCompiledInStruct();

	FCompiledInStruct(const FCompiledInStruct&) = delete;
	FCompiledInStruct& operator=(const FCompiledInStruct&) = delete;

private:
	UScriptStruct* Struct;
};

/** Registers a class when its module is loaded and builds its default object; undoes both when the module goes. */
struct COREUOBJECT_API FCompiledInClass
{
	explicit FCompiledInClass(UClass* (*InStaticClass)());
	~FCompiledInClass();

	FCompiledInClass(const FCompiledInClass&) = delete;
	FCompiledInClass& operator=(const FCompiledInClass&) = delete;

private:
	UClass* Class;
};
} // namespace UE::CoreUObject::Private
