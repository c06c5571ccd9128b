#include "RecordedTraffic.h"

#include <boost/beast/core/string.hpp>

namespace VocalithTest
{
std::string FindHeader(const FHeaders& Headers, std::string_view Name)
{
	for (const auto& [FieldName, Value] : Headers)
	{
		if (boost::beast::iequals(FieldName, boost::beast::string_view(Name.data(), Name.size())))
		{
			return Value;
		}
	}
	return {};
}

bool HasHeader(const FHeaders& Headers, std::string_view Name)
{
	for (const auto& Field : Headers)
	{
		if (boost::beast::iequals(Field.first, boost::beast::string_view(Name.data(), Name.size())))
		{
			return true;
		}
	}
	return false;
}
} // namespace VocalithTest
