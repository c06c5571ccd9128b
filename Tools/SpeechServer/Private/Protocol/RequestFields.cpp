#include "RequestFields.h"

#include "JsonWriter.h"

#include <cmath>

namespace VocalithServer
{
FRequestFields::FRequestFields(std::string_view Body)
{
	std::string ParseError;
	if (!VocalithWire::ParseJson(Body, Root, ParseError))
	{
		AddError({}, "invalid JSON: " + ParseError, "value_error.jsondecode");
		return;
	}
	if (!Root.IsObject())
	{
		AddError({}, "value is not a valid dict", "type_error.dict");
	}
}

const rapidjson::Value* FRequestFields::Find(std::string_view Name, bool bRequired)
{
	if (!Root.IsObject())
	{
		return nullptr;
	}
	const rapidjson::Value* Value = VocalithWire::FindMember(Root, Name);
	if (Value == nullptr && bRequired)
	{
		AddError(Name, "field required", "value_error.missing");
	}
	return Value;
}

void FRequestFields::AddError(std::string_view Field, std::string_view Message, std::string_view Type)
{
	Errors.push_back({std::string(Field), std::string(Message), std::string(Type)});
}

std::string FRequestFields::RequiredString(std::string_view Name)
{
	const rapidjson::Value* Value = Find(Name, true);
	if (Value == nullptr)
	{
		return {};
	}
	if (!Value->IsString())
	{
		AddError(Name, "str type expected", "type_error.str");
		return {};
	}
	return std::string(VocalithWire::StringView(*Value));
}

namespace
{
bool IsWholeNumber(const rapidjson::Value& Value)
{
	return Value.IsNumber() && std::trunc(Value.GetDouble()) == Value.GetDouble() && std::abs(Value.GetDouble()) < 9.0e15;
}
} // namespace

int64_t FRequestFields::RequiredInteger(std::string_view Name)
{
	const rapidjson::Value* Value = Find(Name, true);
	if (Value == nullptr)
	{
		return 0;
	}
	if (!IsWholeNumber(*Value))
	{
		AddError(Name, "value is not a valid integer", "type_error.integer");
		return 0;
	}
	return static_cast<int64_t>(Value->GetDouble());
}

int64_t FRequestFields::OptionalInteger(std::string_view Name, int64_t Default)
{
	const rapidjson::Value* Value = Find(Name, false);
	if (Value == nullptr)
	{
		return Default;
	}
	if (!IsWholeNumber(*Value))
	{
		AddError(Name, "value is not a valid integer", "type_error.integer");
		return Default;
	}
	return static_cast<int64_t>(Value->GetDouble());
}

double FRequestFields::OptionalNumber(std::string_view Name, double Default)
{
	const rapidjson::Value* Value = Find(Name, false);
	if (Value == nullptr)
	{
		return Default;
	}
	if (!Value->IsNumber())
	{
		AddError(Name, "value is not a valid float", "type_error.float");
		return Default;
	}
	return Value->GetDouble();
}

bool FRequestFields::OptionalBool(std::string_view Name, bool bDefault)
{
	const rapidjson::Value* Value = Find(Name, false);
	if (Value == nullptr || Value->IsNull())
	{
		return bDefault;
	}
	if (!Value->IsBool())
	{
		AddError(Name, "value could not be parsed to a boolean", "type_error.bool");
		return bDefault;
	}
	return Value->GetBool();
}

std::optional<std::string> FRequestFields::OptionalNullableString(std::string_view Name)
{
	const rapidjson::Value* Value = Find(Name, false);
	if (Value == nullptr || Value->IsNull())
	{
		return std::nullopt;
	}
	if (!Value->IsString())
	{
		AddError(Name, "str type expected", "type_error.str");
		return std::nullopt;
	}
	return std::string(VocalithWire::StringView(*Value));
}

FApiAnswer FRequestFields::MakeNotJsonAnswer()
{
	FRequestFields Fields("");
	Fields.Errors.front() = {{}, "value is not a valid dict", "type_error.dict"};
	return Fields.MakeErrorAnswer();
}

FApiAnswer FRequestFields::MakeErrorAnswer() const
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("detail").BeginArray();
	for (const FFieldError& Error : Errors)
	{
		Writer.BeginObject();
		Writer.Key("loc").BeginArray().String("body");
		if (!Error.Field.empty())
		{
			Writer.String(Error.Field);
		}
		Writer.EndArray();
		Writer.Key("msg").String(Error.Message);
		Writer.Key("type").String(Error.Type);
		Writer.EndObject();
	}
	Writer.EndArray().EndObject();
	return FApiAnswer{422, Writer.TakeText(), 0, Errors.empty() ? std::string() : Errors.front().Message};
}
} // namespace VocalithServer
