#include "JsonWriter.h"

#include <cmath>

namespace VocalithWire
{
FJsonWriter::FJsonWriter()
	: Writer(Output)
{
}

FJsonWriter& FJsonWriter::BeginObject()
{
	Writer.StartObject();
	return *this;
}

FJsonWriter& FJsonWriter::EndObject()
{
	Writer.EndObject();
	return *this;
}

FJsonWriter& FJsonWriter::BeginArray()
{
	Writer.StartArray();
	return *this;
}

FJsonWriter& FJsonWriter::EndArray()
{
	Writer.EndArray();
	return *this;
}

FJsonWriter& FJsonWriter::Key(std::string_view Name)
{
	Writer.Key(Name.data(), static_cast<rapidjson::SizeType>(Name.size()));
	return *this;
}

FJsonWriter& FJsonWriter::String(std::string_view Value)
{
	Writer.String(Value.data(), static_cast<rapidjson::SizeType>(Value.size()));
	return *this;
}

FJsonWriter& FJsonWriter::Integer(int64_t Value)
{
	Writer.Int64(Value);
	return *this;
}

FJsonWriter& FJsonWriter::Double(double Value)
{
	// JSON has no infinity or NaN; null is what a reader can still parse.
	if (!std::isfinite(Value))
	{
		Writer.Null();
	}
	else
	{
		Writer.Double(Value);
	}
	return *this;
}

FJsonWriter& FJsonWriter::Bool(bool bValue)
{
	Writer.Bool(bValue);
	return *this;
}

FJsonWriter& FJsonWriter::Null()
{
	Writer.Null();
	return *this;
}
} // namespace VocalithWire
