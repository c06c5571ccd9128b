#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

#include <vector>

class UStruct;
class UScriptStruct;
class UFunction;
class UClass;
class UEnum;

namespace UE::CoreUObject::Private
{
/** Editor metadata of a reflected declaration: Category, ToolTip, BlueprintType and the like. */
class COREUOBJECT_API FMetaData
{
public:
	void Add(const TCHAR* Key, const TCHAR* Value);
	bool Has(const TCHAR* Key) const;

	/** The value, or an empty string when the key is absent. */
	const FString& Find(const TCHAR* Key) const;

private:
	std::vector<std::pair<FName, FString>> Entries;
};
} // namespace UE::CoreUObject::Private

/** A reflected member of a struct, class or function signature: a property or a parameter. */
class COREUOBJECT_API FField
{
public:
	FField(UStruct* InOwner, FName InName);
	virtual ~FField();

	FField(const FField&) = delete;
	FField& operator=(const FField&) = delete;

	FName GetFName() const
	{
		return NamePrivate;
	}

	FString GetName() const;

	/** "<owner path>:<name>". */
	FString GetPathName() const;

	UStruct* GetOwnerStruct() const
	{
		return Owner;
	}

	bool HasMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const TCHAR* Key) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* Value);

	/** The next member of the same owner, in declaration order. */
	FField* Next = nullptr;

private:
	UStruct* Owner;
	FName NamePrivate;
	UE::CoreUObject::Private::FMetaData MetaData;
};

/** A reflected value: its C++ type as declared, where it lives in its container, and its specifiers. */
class COREUOBJECT_API FProperty : public FField
{
public:
	FProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags);

	/** The C++ type without const or reference, e.g. "FString", "TArray<FPaddleSpeechMessage>". */
	FString GetCPPType() const;

	/** Byte offset inside the struct or object; 0 for parameters. */
	int32 GetOffset_ForInternal() const
	{
		return Offset;
	}

	EPropertyFlags PropertyFlags;

	bool HasAnyPropertyFlags(EPropertyFlags Flags) const
	{
		return (PropertyFlags & Flags) != 0;
	}

	bool HasAllPropertyFlags(EPropertyFlags Flags) const
	{
		return (PropertyFlags & Flags) == Flags;
	}

	template<typename ValueType>
	ValueType* ContainerPtrToValuePtr(void* Container) const
	{
		return reinterpret_cast<ValueType*>(static_cast<uint8*>(Container) + Offset);
	}

	template<typename ValueType>
	const ValueType* ContainerPtrToValuePtr(const void* Container) const
	{
		return reinterpret_cast<const ValueType*>(static_cast<const uint8*>(Container) + Offset);
	}

	/**
	 * Sets the value at PropertyValueAddress from its text form, as configuration files write it.
	 * Returns the rest of Buffer after the value, or null when the text does not fit the type or
	 * the type has no text form in the host (strings, names, bools, numbers and enumerations have).
	 */
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValueAddress, UObject* OwnerObject, int32 PortFlags) const;

	/** How values of this property's type are read from text; set by whoever builds the property. */
	using FImportTextFunction = bool (*)(const FProperty& Property, const TCHAR* Buffer, void* PropertyValueAddress);
	FImportTextFunction ImportTextFunction = nullptr;

private:
	FString CppType;
	int32 Offset;
};

/** A value whose type is a reflected struct. */
class COREUOBJECT_API FStructProperty : public FProperty
{
public:
	FStructProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UScriptStruct* InStruct);

	UScriptStruct* Struct;
};

/** A value whose type is a UENUM. */
class COREUOBJECT_API FEnumProperty : public FProperty
{
public:
	FEnumProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UEnum* InEnum);

	UEnum* GetEnum() const
	{
		return Enum;
	}

private:
	UEnum* Enum;
};

/** A Blueprint event: a dynamic multicast delegate and the signature its listeners must have. */
class COREUOBJECT_API FMulticastDelegateProperty : public FProperty
{
public:
	FMulticastDelegateProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UFunction* InSignatureFunction);

	UFunction* SignatureFunction;
};

/** InField as a FieldType, or null when it is another kind of field. */
template<class FieldType>
FieldType* CastField(FField* InField)
{
	return dynamic_cast<FieldType*>(InField);
}

template<class FieldType>
const FieldType* CastField(const FField* InField)
{
	return dynamic_cast<const FieldType*>(InField);
}

/**
 * A reflected type or function. Unlike the engine, the host's reflection types are plain objects
 * rather than UObjects: they have names, path names and metadata, but no class of their own.
 */
class COREUOBJECT_API UField
{
public:
	UField(const TCHAR* InPackageName, UField* InOuter, FName InName);
	virtual ~UField();

	UField(const UField&) = delete;
	UField& operator=(const UField&) = delete;

	FName GetFName() const
	{
		return NamePrivate;
	}

	/** The script name: struct names without their F, class names without their U. */
	FString GetName() const;

	/** "/Script/<Module>.<Name>", and "<owner path>:<Name>" for a function of a class. */
	FString GetPathName() const;

	/** "/Script/<Module>". */
	const FString& GetPackageName() const
	{
		return PackageName;
	}

	bool HasMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const TCHAR* Key) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* Value);

	/** The next function of the same class, in declaration order. */
	UField* Next = nullptr;

private:
	FString PackageName;
	UField* Outer;
	FName NamePrivate;
	UE::CoreUObject::Private::FMetaData MetaData;
};

/**
 * The reflection of a UENUM: its enumerators in declaration order, each with its value and its
 * name ("EName::Entry"), followed, as in the engine, by "EName::EName_MAX".
 */
class COREUOBJECT_API UEnum : public UField
{
public:
	UEnum(const TCHAR* InPackageName, FName InName, TArray<TPair<FName, int64>> InNames);

	/** The number of enumerators, the _MAX one included. */
	int32 NumEnums() const
	{
		return Names.Num();
	}

	FName GetNameByIndex(int32 Index) const;
	int64 GetValueByIndex(int32 Index) const;

	/** The enumerator's name without the "EName::" part, e.g. "Succeeded". */
	FString GetNameStringByIndex(int32 Index) const;
	/** The short name of the enumerator with this value; empty when no enumerator has it. */
	FString GetNameStringByValue(int64 Value) const;
	/** The value of the enumerator with this short or full name; INDEX_NONE when there is none. */
	int64 GetValueByNameString(const FString& SearchString) const;

private:
	TArray<TPair<FName, int64>> Names;
};

/** A reflected type with members: the base of structs, classes and function signatures. */
class COREUOBJECT_API UStruct : public UField
{
public:
	UStruct(const TCHAR* InPackageName, UField* InOuter, FName InName, UStruct* InSuperStruct, int32 InSize, int32 InAlignment);
	virtual ~UStruct() override;

	UStruct* GetSuperStruct() const
	{
		return SuperStruct;
	}

	/** True when this is SomeBase or derives from it. */
	bool IsChildOf(const UStruct* SomeBase) const;

	/** The property of that name, own or inherited. */
	FProperty* FindPropertyByName(FName InName) const;

	int32 GetStructureSize() const
	{
		return PropertiesSize;
	}

	int32 GetMinAlignment() const
	{
		return MinAlignment;
	}

	/** Appends a property after the ones already there; the struct owns it from then on. */
	void AddProperty(FProperty* Property);

	/** Own properties in declaration order, linked through FField::Next. */
	FField* ChildProperties = nullptr;

	/** Own functions in declaration order, linked through UField::Next. */
	UField* Children = nullptr;

protected:
	void AddChild(UField* Child);

private:
	UStruct* SuperStruct;
	int32 PropertiesSize;
	int32 MinAlignment;
};

/** The reflection of a USTRUCT: a value type with a default constructor, copies and a destructor. */
class COREUOBJECT_API UScriptStruct : public UStruct
{
public:
	/** The C++ operations of the struct, so that values can be made and copied from reflection alone. */
	struct ICppStructOps
	{
		virtual ~ICppStructOps() = default;
		virtual void Construct(void* Dest) const = 0;
		virtual void Destruct(void* Dest) const = 0;
		virtual void Copy(void* Dest, const void* Src) const = 0;
	};

	UScriptStruct(const TCHAR* InPackageName, FName InName, UScriptStruct* InSuperStruct, int32 InSize, int32 InAlignment, const ICppStructOps* InCppStructOps);

	const ICppStructOps* GetCppStructOps() const
	{
		return CppStructOps;
	}

	/** Default-constructs a value in Dest, which must be GetStructureSize() bytes, suitably aligned. */
	void InitializeStruct(void* Dest) const;

	void DestroyStruct(void* Dest) const;

	/** Copy-assigns Src to Dest: a deep copy of strings and arrays. */
	void CopyScriptStruct(void* Dest, const void* Src) const;

private:
	const ICppStructOps* CppStructOps;
};

/** A reflected function of a class, or the signature of a dynamic delegate; its properties are the parameters. */
class COREUOBJECT_API UFunction : public UStruct
{
public:
	UFunction(const TCHAR* InPackageName, UField* InOuter, FName InName, EFunctionFlags InFlags);

	EFunctionFlags FunctionFlags;

	bool HasAnyFunctionFlags(EFunctionFlags Flags) const
	{
		return (FunctionFlags & Flags) != 0;
	}

	bool HasAllFunctionFlags(EFunctionFlags Flags) const
	{
		return (FunctionFlags & Flags) == Flags;
	}

	/** The "ReturnValue" parameter, or null for a function returning void. */
	FProperty* GetReturnProperty() const;

	/** The number of parameters, the return value included. */
	int32 NumParms = 0;

	/** The class that declares the function; null for delegate signatures. */
	UClass* GetOuterUClass() const;

private:
	UClass* OuterClass;
};

/** The reflection of a UCLASS: its flags, its functions, its constructor and its default object. */
class COREUOBJECT_API UClass : public UStruct
{
public:
	typedef UObject* (*ClassConstructorType)(const FObjectInitializer&);

	UClass(const TCHAR* InPackageName, FName InName, UClass* InSuperClass, int32 InSize, int32 InAlignment, EClassFlags InFlags, ClassConstructorType InConstructor);

	UClass* GetSuperClass() const;

	EClassFlags ClassFlags;

	bool HasAnyClassFlags(EClassFlags Flags) const
	{
		return (ClassFlags & Flags) != 0;
	}

	template<class T>
	bool IsChildOf() const
	{
		return UStruct::IsChildOf(T::StaticClass());
	}

	using UStruct::IsChildOf;

	/** Builds an instance in place of NewObject; null for classes that C++ cannot instantiate. */
	ClassConstructorType ClassConstructor;

	/** The class default object, built when the class was registered. */
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;

	template<class T>
	T* GetDefaultObject() const
	{
		return static_cast<T*>(GetDefaultObject());
	}

	/** The function of that name, own or (by default) inherited. */
	UFunction* FindFunctionByName(FName InName, bool bIncludeSuper = true) const;

	/** Appends a function after the ones already there; the class owns it from then on. */
	void AddFunction(UFunction* Function);

	/** Builds the default object now, if it does not exist yet. */
	void CreateDefaultObject();

	/** Destroys the default object, if any. */
	void DestroyDefaultObject();

	/** The configuration a config class reads ("Game", "Engine"), inherited from the base when the class names none. */
	FName ClassConfigName;

	/** The file that ClassConfigName stands for: GGameIni for "Game", GEngineIni for "Engine". */
	FString GetConfigName() const;

private:
	friend class UObject;

	UObject* ClassDefaultObject = nullptr;
};

namespace EFieldIteratorFlags
{
enum SuperClassFlags
{
	ExcludeSuper,
	IncludeSuper
};
}

/**
 * Walks the properties (FieldType = FProperty or a subclass) or the functions (FieldType = UFunction)
 * of a struct or class in declaration order: inherited members first, base before derived.
 */
template<class FieldType>
class TFieldIterator
{
public:
	explicit TFieldIterator(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper)
	{
		std::vector<const UStruct*> Chain;
		for (const UStruct* Struct = InStruct; Struct; Struct = SuperClassFlags == EFieldIteratorFlags::IncludeSuper ? Struct->GetSuperStruct() : nullptr)
		{
			Chain.insert(Chain.begin(), Struct);
		}
		for (const UStruct* Struct : Chain)
		{
			if constexpr (std::is_base_of_v<FField, FieldType>)
			{
				AddAll(Struct->ChildProperties);
			}
			else
			{
				AddAll(Struct->Children);
			}
		}
	}

	explicit operator bool() const
	{
		return Index < Fields.size();
	}

	TFieldIterator& operator++()
	{
		++Index;
		return *this;
	}

	FieldType* operator*() const
	{
		return Fields[Index];
	}

	FieldType* operator->() const
	{
		return Fields[Index];
	}

private:
	template<class ListType>
	void AddAll(ListType* Field)
	{
		for (; Field; Field = Field->Next)
		{
			if (FieldType* Typed = dynamic_cast<FieldType*>(Field))
			{
				Fields.push_back(Typed);
			}
		}
	}

	std::vector<FieldType*> Fields;
	size_t Index = 0;
};
