#include "UObject/Class.h"

#include "ObjectRegistry.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

namespace UE::CoreUObject::Private
{
void FMetaData::Add(const TCHAR* Key, const TCHAR* Value)
{
	const FName KeyName(Key);
	for (std::pair<FName, FString>& Entry : Entries)
	{
		if (Entry.first == KeyName)
		{
			Entry.second = Value;
			return;
		}
	}
	Entries.emplace_back(KeyName, FString(Value));
}

bool FMetaData::Has(const TCHAR* Key) const
{
	const FName KeyName(Key);
	for (const std::pair<FName, FString>& Entry : Entries)
	{
		if (Entry.first == KeyName)
		{
			return true;
		}
	}
	return false;
}

const FString& FMetaData::Find(const TCHAR* Key) const
{
	static const FString* const Empty = new FString;
	const FName KeyName(Key);
	for (const std::pair<FName, FString>& Entry : Entries)
	{
		if (Entry.first == KeyName)
		{
			return Entry.second;
		}
	}
	return *Empty;
}
} // namespace UE::CoreUObject::Private

FField::FField(UStruct* InOwner, FName InName)
	: Owner(InOwner), NamePrivate(InName)
{
}

FField::~FField() = default;

FString FField::GetName() const
{
	return NamePrivate.ToString();
}

FString FField::GetPathName() const
{
	return Owner->GetPathName() + TEXT(":") + GetName();
}

bool FField::HasMetaData(const TCHAR* Key) const
{
	return MetaData.Has(Key);
}

const FString& FField::GetMetaData(const TCHAR* Key) const
{
	return MetaData.Find(Key);
}

void FField::SetMetaData(const TCHAR* Key, const TCHAR* Value)
{
	MetaData.Add(Key, Value);
}

FProperty::FProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags)
	: FField(InOwner, InName), PropertyFlags(InFlags), CppType(InCppType), Offset(InOffset)
{
}

FString FProperty::GetCPPType() const
{
	return CppType;
}

const TCHAR* FProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValueAddress, UObject* /*OwnerObject*/, int32 /*PortFlags*/) const
{
	if (!ImportTextFunction || !ImportTextFunction(*this, Buffer, PropertyValueAddress))
	{
		return nullptr;
	}
	return Buffer + FCString::Strlen(Buffer);
}

FEnumProperty::FEnumProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UEnum* InEnum)
	: FProperty(InOwner, InName, InCppType, InOffset, InFlags), Enum(InEnum)
{
}

FStructProperty::FStructProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UScriptStruct* InStruct)
	: FProperty(InOwner, InName, InCppType, InOffset, InFlags), Struct(InStruct)
{
}

FMulticastDelegateProperty::FMulticastDelegateProperty(UStruct* InOwner, FName InName, const TCHAR* InCppType, int32 InOffset, EPropertyFlags InFlags, UFunction* InSignatureFunction)
	: FProperty(InOwner, InName, InCppType, InOffset, InFlags), SignatureFunction(InSignatureFunction)
{
}

UField::UField(const TCHAR* InPackageName, UField* InOuter, FName InName)
	: PackageName(InPackageName), Outer(InOuter), NamePrivate(InName)
{
}

UField::~UField() = default;

FString UField::GetName() const
{
	return NamePrivate.ToString();
}

FString UField::GetPathName() const
{
	if (Outer)
	{
		return Outer->GetPathName() + TEXT(":") + GetName();
	}
	return PackageName + TEXT(".") + GetName();
}

bool UField::HasMetaData(const TCHAR* Key) const
{
	return MetaData.Has(Key);
}

const FString& UField::GetMetaData(const TCHAR* Key) const
{
	return MetaData.Find(Key);
}

void UField::SetMetaData(const TCHAR* Key, const TCHAR* Value)
{
	MetaData.Add(Key, Value);
}

UEnum::UEnum(const TCHAR* InPackageName, FName InName, TArray<TPair<FName, int64>> InNames)
	: UField(InPackageName, nullptr, InName), Names(MoveTemp(InNames))
{
	int64 MaxValue = -1;
	for (const TPair<FName, int64>& Entry : Names)
	{
		MaxValue = FMath::Max(MaxValue, Entry.Value);
	}
	const FString EnumName = InName.ToString();
	Names.Add(TPair<FName, int64>(FName(*FString::Printf(TEXT("%s::%s_MAX"), *EnumName, *EnumName)), MaxValue + 1));
}

FName UEnum::GetNameByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? Names[Index].Key : NAME_None;
}

int64 UEnum::GetValueByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? Names[Index].Value : int64(INDEX_NONE);
}

FString UEnum::GetNameStringByIndex(int32 Index) const
{
	if (!Names.IsValidIndex(Index))
	{
		return FString();
	}
	const FString FullName = Names[Index].Key.ToString();
	FString Scope;
	FString ShortName;
	return FullName.Split(TEXT("::"), &Scope, &ShortName) ? ShortName : FullName;
}

FString UEnum::GetNameStringByValue(int64 Value) const
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index].Value == Value)
		{
			return GetNameStringByIndex(Index);
		}
	}
	return FString();
}

int64 UEnum::GetValueByNameString(const FString& SearchString) const
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (SearchString.Equals(GetNameStringByIndex(Index), ESearchCase::IgnoreCase) || SearchString.Equals(Names[Index].Key.ToString(), ESearchCase::IgnoreCase))
		{
			return Names[Index].Value;
		}
	}
	return INDEX_NONE;
}

UStruct::UStruct(const TCHAR* InPackageName, UField* InOuter, FName InName, UStruct* InSuperStruct, int32 InSize, int32 InAlignment)
	: UField(InPackageName, InOuter, InName), SuperStruct(InSuperStruct), PropertiesSize(InSize), MinAlignment(InAlignment)
{
}

UStruct::~UStruct()
{
	while (ChildProperties)
	{
		FField* Property = ChildProperties;
		ChildProperties = Property->Next;
		delete Property;
	}
	while (Children)
	{
		UField* Child = Children;
		Children = Child->Next;
		delete Child;
	}
}

bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		if (Struct == SomeBase)
		{
			return true;
		}
	}
	return false;
}

FProperty* UStruct::FindPropertyByName(FName InName) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		for (FField* Field = Struct->ChildProperties; Field; Field = Field->Next)
		{
			if (Field->GetFName() == InName)
			{
				return CastField<FProperty>(Field);
			}
		}
	}
	return nullptr;
}

void UStruct::AddProperty(FProperty* Property)
{
	FField** Link = &ChildProperties;
	while (*Link)
	{
		Link = &(*Link)->Next;
	}
	*Link = Property;
}

void UStruct::AddChild(UField* Child)
{
	UField** Link = &Children;
	while (*Link)
	{
		Link = &(*Link)->Next;
	}
	*Link = Child;
}

UScriptStruct::UScriptStruct(const TCHAR* InPackageName, FName InName, UScriptStruct* InSuperStruct, int32 InSize, int32 InAlignment, const ICppStructOps* InCppStructOps)
	: UStruct(InPackageName, nullptr, InName, InSuperStruct, InSize, InAlignment), CppStructOps(InCppStructOps)
{
}

void UScriptStruct::InitializeStruct(void* Dest) const
{
	CppStructOps->Construct(Dest);
}

void UScriptStruct::DestroyStruct(void* Dest) const
{
	CppStructOps->Destruct(Dest);
}

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src) const
{
	CppStructOps->Copy(Dest, Src);
}

UFunction::UFunction(const TCHAR* InPackageName, UField* InOuter, FName InName, EFunctionFlags InFlags)
	: UStruct(InPackageName, InOuter, InName, nullptr, 0, 1), FunctionFlags(InFlags), OuterClass(dynamic_cast<UClass*>(InOuter))
{
}

FProperty* UFunction::GetReturnProperty() const
{
	for (FField* Field = ChildProperties; Field; Field = Field->Next)
	{
		FProperty* Property = CastField<FProperty>(Field);
		if (Property && Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			return Property;
		}
	}
	return nullptr;
}

UClass* UFunction::GetOuterUClass() const
{
	return OuterClass;
}

UClass::UClass(const TCHAR* InPackageName, FName InName, UClass* InSuperClass, int32 InSize, int32 InAlignment, EClassFlags InFlags, ClassConstructorType InConstructor)
	: UStruct(InPackageName, nullptr, InName, InSuperClass, InSize, InAlignment), ClassFlags(InFlags), ClassConstructor(InConstructor)
{
}

UClass* UClass::GetSuperClass() const
{
	return static_cast<UClass*>(GetSuperStruct());
}

UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	if (!ClassDefaultObject && bCreateIfNeeded)
	{
		const_cast<UClass*>(this)->CreateDefaultObject();
	}
	return ClassDefaultObject;
}

UFunction* UClass::FindFunctionByName(FName InName, bool bIncludeSuper) const
{
	for (const UClass* Class = this; Class; Class = bIncludeSuper ? Class->GetSuperClass() : nullptr)
	{
		for (UField* Field = Class->Children; Field; Field = Field->Next)
		{
			if (Field->GetFName() == InName)
			{
				return dynamic_cast<UFunction*>(Field);
			}
		}
	}
	return nullptr;
}

void UClass::AddFunction(UFunction* Function)
{
	AddChild(Function);
}

void UClass::CreateDefaultObject()
{
	if (ClassDefaultObject || !ClassConstructor)
	{
		return;
	}
	UPackage* Package = UE::CoreUObject::Private::FindOrCreatePackage(*GetPackageName());
	const FName Name(*(FString(TEXT("Default__")) + GetName()));
	UObject* Default = UE::CoreUObject::Private::ConstructObject(this, Package, Name, RF_Public | RF_ClassDefaultObject);
	if (HasAnyClassFlags(CLASS_Config))
	{
		Default->LoadConfig();
	}
}

FString UClass::GetConfigName() const
{
	if (ClassConfigName == FName(TEXT("Game")))
	{
		return GGameIni;
	}
	if (ClassConfigName == FName(TEXT("Engine")))
	{
		return GEngineIni;
	}
	return FPaths::ProjectConfigDir() + TEXT("Default") + ClassConfigName.ToString() + TEXT(".ini");
}

void UClass::DestroyDefaultObject()
{
	if (ClassDefaultObject)
	{
		ClassDefaultObject->ConditionalBeginDestroy();
	}
}
