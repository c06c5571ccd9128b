#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"

/** Reads JSON text into values and objects, and writes them back out. */
class FJsonSerializer
{
public:
	enum class EFlags
	{
		None = 0
	};

	/** Parses the reader's text as one value of any kind; false when the text is not JSON. */
	template<class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonValue>& OutValue, EFlags InOptions = EFlags::None)
	{
		(void)InOptions;
		return Reader->ReadRootValue(OutValue);
	}

	/** Parses the reader's text as an object; false when it is not JSON or its root is not an object. */
	template<class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonObject>& OutObject, EFlags InOptions = EFlags::None)
	{
		TSharedPtr<FJsonValue> Value;
		if (!Deserialize(Reader, Value, InOptions) || Value->Type != EJson::Object)
		{
			return false;
		}
		OutObject = Value->AsObject();
		return true;
	}

	/** Parses the reader's text as an array; false when it is not JSON or its root is not an array. */
	template<class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray, EFlags InOptions = EFlags::None)
	{
		TSharedPtr<FJsonValue> Value;
		if (!Deserialize(Reader, Value, InOptions) || Value->Type != EJson::Array)
		{
			return false;
		}
		OutArray = Value->AsArray();
		return true;
	}

	template<class CharType, class PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteObject(*Object, nullptr, *Writer);
		return !bCloseWriter || Writer->Close();
	}

	template<class CharType, class PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteArray(Array, nullptr, *Writer);
		return !bCloseWriter || Writer->Close();
	}

	template<class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonValue>& Value, const FString& Identifier, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteAnyValue(Value, Identifier.IsEmpty() ? nullptr : &Identifier, *Writer);
		return !bCloseWriter || Writer->Close();
	}

private:
	template<class WriterType>
	static void WriteObject(const FJsonObject& Object, const FString* Identifier, WriterType& Writer)
	{
		if (Identifier != nullptr)
		{
			Writer.WriteObjectStart(*Identifier);
		}
		else
		{
			Writer.WriteObjectStart();
		}
		for (const auto& Pair : Object.Values)
		{
			WriteAnyValue(Pair.Value, &Pair.Key, Writer);
		}
		Writer.WriteObjectEnd();
	}

	template<class WriterType>
	static void WriteArray(const TArray<TSharedPtr<FJsonValue>>& Array, const FString* Identifier, WriterType& Writer)
	{
		if (Identifier != nullptr)
		{
			Writer.WriteArrayStart(*Identifier);
		}
		else
		{
			Writer.WriteArrayStart();
		}
		for (const TSharedPtr<FJsonValue>& Element : Array)
		{
			WriteAnyValue(Element, nullptr, Writer);
		}
		Writer.WriteArrayEnd();
	}

	template<class WriterType, class ValueType>
	static void WriteScalar(const ValueType& Scalar, const FString* Identifier, WriterType& Writer)
	{
		if (Identifier != nullptr)
		{
			Writer.WriteValue(*Identifier, Scalar);
		}
		else
		{
			Writer.WriteValue(Scalar);
		}
	}

	template<class WriterType>
	static void WriteAnyValue(const TSharedPtr<FJsonValue>& Value, const FString* Identifier, WriterType& Writer)
	{
		const EJson Type = Value.IsValid() ? Value->Type : EJson::Null;
		switch (Type)
		{
			case EJson::String:
				WriteScalar(Value->AsString(), Identifier, Writer);
				break;
			case EJson::Number:
				WriteScalar(Value->AsNumber(), Identifier, Writer);
				break;
			case EJson::Boolean:
				WriteScalar(Value->AsBool(), Identifier, Writer);
				break;
			case EJson::Array:
				WriteArray(Value->AsArray(), Identifier, Writer);
				break;
			case EJson::Object:
				if (Value->AsObject().IsValid())
				{
					WriteObject(*Value->AsObject(), Identifier, Writer);
					break;
				}
				[[fallthrough]];
			default:
				if (Identifier != nullptr)
				{
					Writer.WriteNull(*Identifier);
				}
				else
				{
					Writer.WriteNull();
				}
				break;
		}
	}
};
