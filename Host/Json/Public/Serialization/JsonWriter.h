#pragma once

#include "CoreMinimal.h"
#include "Policies/PrettyJsonPrintPolicy.h"

#include <type_traits>

namespace UE::Json::Private
{
/** Appends Value as a quoted JSON string: \" \\ \b \f \n \r \t, other controls as \u00xx, the rest unchanged. */
JSON_API void AppendQuotedString(FString& Out, const TCHAR* Value, int32 Length);
} // namespace UE::Json::Private

/**
 * Writes one JSON document into a string, token by token. The document is built in the writer and
 * stored in the target string on Close(), replacing what the string held. Keys are written as given;
 * strings are escaped; floats are written like "%g", integers in decimal.
 */
template<class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriter
{
	static_assert(std::is_same_v<CharType, TCHAR>, "The host writes JSON as TCHAR text only");

public:
	/** A writer whose document goes to *Stream on Close(). */
	static TSharedRef<TJsonWriter> Create(FString* const Stream, int32 InitialIndentLevel = 0)
	{
		return MakeShareable(new TJsonWriter(Stream, InitialIndentLevel));
	}

	virtual ~TJsonWriter() = default;

	int32 GetIndentLevel() const
	{
		return IndentLevel;
	}

	/** True where an unnamed object may start: at the root before anything was written, or inside an array. */
	bool CanWriteObjectStart() const
	{
		return Scopes.Num() == 0 ? !bRootWritten : Scopes.Last() == EScope::Array;
	}

	void WriteObjectStart()
	{
		BeginElement();
		OpenScope(EScope::Object, CharType('{'));
	}

	void WriteObjectStart(const FString& Identifier)
	{
		BeginMember(Identifier);
		OpenScope(EScope::Object, CharType('{'));
	}

	void WriteObjectEnd()
	{
		CloseScope(CharType('}'));
	}

	void WriteArrayStart()
	{
		BeginElement();
		OpenScope(EScope::Array, CharType('['));
	}

	void WriteArrayStart(const FString& Identifier)
	{
		BeginMember(Identifier);
		OpenScope(EScope::Array, CharType('['));
	}

	void WriteArrayEnd()
	{
		CloseScope(CharType(']'));
	}

	template<class FValue>
	void WriteValue(const FString& Identifier, const FValue& Value)
	{
		BeginMember(Identifier);
		WriteValueOnly(Value);
	}

	template<class FValue>
	void WriteValue(const FValue& Value)
	{
		BeginElement();
		WriteValueOnly(Value);
	}

	void WriteNull(const FString& Identifier)
	{
		BeginMember(Identifier);
		WriteValueOnly(nullptr);
	}

	void WriteNull()
	{
		BeginElement();
		WriteValueOnly(nullptr);
	}

	/** Writes Value as it is, trusting it to be JSON. */
	void WriteRawJSONValue(const FString& Identifier, const FString& Value)
	{
		BeginMember(Identifier);
		PrintPolicy::WriteString(&Buffer, Value);
	}

	void WriteRawJSONValue(const FString& Value)
	{
		BeginElement();
		PrintPolicy::WriteString(&Buffer, Value);
	}

	/** Stores the document in the target string; true when it is complete (one root value, every scope closed). */
	virtual bool Close()
	{
		if (Stream != nullptr)
		{
			*Stream = MoveTemp(Buffer);
			Buffer = FString();
		}
		return bRootWritten && Scopes.Num() == 0;
	}

protected:
	TJsonWriter(FString* const InStream, int32 InitialIndentLevel)
		: Stream(InStream), IndentLevel(InitialIndentLevel)
	{
	}

private:
	enum class EScope : uint8
	{
		Object,
		Array
	};

	void WriteValueOnly(const FString& Value)
	{
		UE::Json::Private::AppendQuotedString(Buffer, *Value, Value.Len());
	}

	void WriteValueOnly(const TCHAR* Value)
	{
		int32 Length = 0;
		while (Value[Length] != 0)
		{
			++Length;
		}
		UE::Json::Private::AppendQuotedString(Buffer, Value, Length);
	}

	void WriteValueOnly(bool bValue)
	{
		Buffer += bValue ? TEXT("true") : TEXT("false");
	}

	void WriteValueOnly(std::nullptr_t)
	{
		Buffer += TEXT("null");
	}

	void WriteValueOnly(float Value)
	{
		PrintPolicy::WriteFloat(&Buffer, Value);
	}

	void WriteValueOnly(double Value)
	{
		PrintPolicy::WriteDouble(&Buffer, Value);
	}

	void WriteValueOnly(int32 Value)
	{
		UE::Json::Private::AppendInteger(Buffer, Value);
	}

	void WriteValueOnly(int64 Value)
	{
		UE::Json::Private::AppendInteger(Buffer, Value);
	}

	void WriteValueOnly(uint32 Value)
	{
		UE::Json::Private::AppendUnsigned(Buffer, Value);
	}

	void WriteValueOnly(uint64 Value)
	{
		UE::Json::Private::AppendUnsigned(Buffer, Value);
	}

	// Separator and layout before an unnamed value: an array element or the root.
	void BeginElement()
	{
		if (Scopes.Num() == 0)
		{
			bRootWritten = true;
			return;
		}
		BeginItem();
	}

	void BeginMember(const FString& Identifier)
	{
		BeginItem();
		UE::Json::Private::AppendQuotedString(Buffer, *Identifier, Identifier.Len());
		PrintPolicy::WriteChar(&Buffer, CharType(':'));
		PrintPolicy::WriteSpace(&Buffer);
	}

	void BeginItem()
	{
		if (bScopeHasItems)
		{
			PrintPolicy::WriteChar(&Buffer, CharType(','));
		}
		bScopeHasItems = true;
		PrintPolicy::WriteLineTerminator(&Buffer);
		PrintPolicy::WriteTabs(&Buffer, IndentLevel);
	}

	void OpenScope(EScope Scope, CharType Opener)
	{
		PrintPolicy::WriteChar(&Buffer, Opener);
		Scopes.Add(Scope);
		++IndentLevel;
		bScopeHasItems = false;
	}

	void CloseScope(CharType Closer)
	{
		if (Scopes.Num() == 0)
		{
			return;
		}
		Scopes.Pop();
		--IndentLevel;
		if (bScopeHasItems)
		{
			PrintPolicy::WriteLineTerminator(&Buffer);
			PrintPolicy::WriteTabs(&Buffer, IndentLevel);
		}
		PrintPolicy::WriteChar(&Buffer, Closer);
		// The enclosing scope holds at least the member just closed.
		bScopeHasItems = true;
	}

	FString* Stream;
	FString Buffer;
	TArray<EScope> Scopes;
	int32 IndentLevel;
	bool bScopeHasItems = false;
	bool bRootWritten = false;
};

/** Makes writers; TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out) gives condensed text. */
template<class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Stream, int32 InitialIndentLevel = 0)
	{
		return TJsonWriter<CharType, PrintPolicy>::Create(Stream, InitialIndentLevel);
	}
};
