#pragma once

#include <string>

class UScriptStruct;

/**
 * One record as a JSON object on one line, described by reflection alone: each property under the
 * name reflection gives it, base properties first, nested records as objects and arrays as arrays.
 */
std::string RecordToJson(const UScriptStruct* InStruct, const void* InRecord);

template<typename RecordType>
std::string RecordToJson(const RecordType& InRecord)
{
	return RecordToJson(RecordType::StaticStruct(), &InRecord);
}
