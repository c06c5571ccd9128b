#include "RecordJson.h"

#include "CliText.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{
void AppendString(std::string& Out, const std::string& InText)
{
	Out += '"';
	for (const char Character : InText)
	{
		switch (Character)
		{
			case '"':
				Out += "\\\"";
				break;
			case '\\':
				Out += "\\\\";
				break;
			case '\n':
				Out += "\\n";
				break;
			case '\r':
				Out += "\\r";
				break;
			case '\t':
				Out += "\\t";
				break;
			default:
				if (static_cast<unsigned char>(Character) < 0x20)
				{
					char Escape[8];
					std::snprintf(Escape, sizeof(Escape), "\\u%04x", static_cast<unsigned>(Character));
					Out += Escape;
				}
				else
				{
					Out += Character;
				}
		}
	}
	Out += '"';
}

template<typename NumberType>
void AppendNumber(std::string& Out, NumberType InValue)
{
	if (!std::isfinite(InValue))
	{
		Out += "null";
		return;
	}
	// The shortest text that reads back as the same value: 0.9, not 0.899999976.
	char Text[64];
	const auto Result = std::to_chars(Text, Text + sizeof(Text), InValue);
	Out.append(Text, Result.ptr);
}

void AppendStruct(std::string& Out, const UStruct* InStruct, const void* InContainer);

/** The reflected struct of the elements of an array property ("TArray<FName>"), looked up in the owner's package. */
const UScriptStruct* FindElementStruct(const FProperty* InProperty, const FString& InType)
{
	const FString Prefix = TEXT("TArray<F");
	if (!InType.StartsWith(Prefix) || !InType.EndsWith(TEXT(">")))
	{
		return nullptr;
	}
	const FString ElementName = InType.Mid(Prefix.Len(), InType.Len() - Prefix.Len() - 1);
	const FString Path = InProperty->GetOwnerStruct()->GetPackageName() + TEXT(".") + ElementName;
	return FindObject<UScriptStruct>(nullptr, *Path);
}

/**
 * An array of reflected structs. Every TArray has the same layout whatever its element type
 * (the engine's FScriptArray relies on the same), so the elements are reached through a byte
 * array and stepped over by the struct's size.
 */
void AppendStructArray(std::string& Out, const UScriptStruct* InElement, const void* InArray)
{
	const TArray<uint8>& Bytes = *static_cast<const TArray<uint8>*>(InArray);
	Out += '[';
	for (int32 Index = 0; Index < Bytes.Num(); ++Index)
	{
		Out += Index == 0 ? "" : ",";
		AppendStruct(Out, InElement, Bytes.GetData() + static_cast<SIZE_T>(Index) * InElement->GetStructureSize());
	}
	Out += ']';
}

void AppendValue(std::string& Out, const FProperty* InProperty, const void* InValue)
{
	if (const FStructProperty* Struct = CastField<FStructProperty>(InProperty))
	{
		AppendStruct(Out, Struct->Struct, InValue);
		return;
	}
	// Blueprint enumerations are one byte wide; the value is written as its enumerator's name.
	if (const FEnumProperty* Enum = CastField<FEnumProperty>(InProperty))
	{
		AppendString(Out, ToUtf8(Enum->GetEnum()->GetNameStringByValue(*static_cast<const uint8*>(InValue))));
		return;
	}
	const FString Type = InProperty->GetCPPType();
	if (Type == TEXT("bool"))
	{
		Out += *static_cast<const bool*>(InValue) ? "true" : "false";
	}
	else if (Type == TEXT("int32"))
	{
		Out += std::to_string(*static_cast<const int32*>(InValue));
	}
	else if (Type == TEXT("float"))
	{
		AppendNumber(Out, *static_cast<const float*>(InValue));
	}
	else if (Type == TEXT("double"))
	{
		AppendNumber(Out, *static_cast<const double*>(InValue));
	}
	else if (Type == TEXT("FString"))
	{
		AppendString(Out, ToUtf8(*static_cast<const FString*>(InValue)));
	}
	else if (const UScriptStruct* Element = FindElementStruct(InProperty, Type))
	{
		AppendStructArray(Out, Element, InValue);
	}
	else
	{
		Out += "null";
	}
}

void AppendStruct(std::string& Out, const UStruct* InStruct, const void* InContainer)
{
	Out += '{';
	bool bFirst = true;
	// Inherited properties come first, as in the record's memory and in its documentation.
	for (TFieldIterator<FProperty> It(InStruct); It; ++It)
	{
		Out += bFirst ? "" : ",";
		bFirst = false;
		AppendString(Out, ToUtf8(It->GetName()));
		Out += ':';
		AppendValue(Out, *It, It->ContainerPtrToValuePtr<void>(InContainer));
	}
	Out += '}';
}
} // namespace

std::string RecordToJson(const UScriptStruct* InStruct, const void* InRecord)
{
	std::string Json;
	AppendStruct(Json, InStruct, InRecord);
	return Json;
}
