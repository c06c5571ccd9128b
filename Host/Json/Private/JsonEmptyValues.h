#pragma once

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

// What the getters hand back by reference when a field or value is not of the asked type.
namespace UE::Json::Private
{
inline const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
{
	static const TArray<TSharedPtr<FJsonValue>> Empty;
	return Empty;
}

inline const TSharedPtr<FJsonObject>& NullObject()
{
	static const TSharedPtr<FJsonObject> Null;
	return Null;
}
} // namespace UE::Json::Private
