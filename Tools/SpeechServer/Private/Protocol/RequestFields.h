#pragma once

#include "JsonDocument.h"
#include "ResponseEnvelope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VocalithServer
{
/**
 * Reads the fields of a JSON request body the way the web framework of deployed servers
 * validates them: every problem is collected, and together they make one 422 answer
 * {"detail":[{"loc":["body",field],"msg":...,"type":...}, ...]}.
 */
class FRequestFields
{
public:
	/** Parses Body; a body that is not a JSON object is already an error. */
	explicit FRequestFields(std::string_view Body);

	std::string RequiredString(std::string_view Name);
	int64_t RequiredInteger(std::string_view Name);
	int64_t OptionalInteger(std::string_view Name, int64_t Default);
	double OptionalNumber(std::string_view Name, double Default);
	/** Null counts as absent. */
	bool OptionalBool(std::string_view Name, bool bDefault);
	/** Absent or null gives no value. */
	std::optional<std::string> OptionalNullableString(std::string_view Name);

	bool HasErrors() const { return !Errors.empty(); }
	FApiAnswer MakeErrorAnswer() const;

	/** The 422 answer for a body that is not JSON at all (a content type other than JSON). */
	static FApiAnswer MakeNotJsonAnswer();

private:
	struct FFieldError
	{
		std::string Field;
		std::string Message;
		std::string Type;
	};

	const rapidjson::Value* Find(std::string_view Name, bool bRequired);
	void AddError(std::string_view Field, std::string_view Message, std::string_view Type);

	rapidjson::Document Root;
	std::vector<FFieldError> Errors;
};
} // namespace VocalithServer
