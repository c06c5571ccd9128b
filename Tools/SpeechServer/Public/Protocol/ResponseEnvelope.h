#pragma once

#include "JsonWriter.h"

#include <functional>
#include <string>
#include <string_view>

namespace VocalithServer
{
/** Codes of the answer envelope, as deployed speech servers use them. */
enum class EServerCode : int
{
	Ok = 200,
	ParamError = 400,
	TaskNotExist = 404,
	InternalError = 500,
	NetworkError = 502,
	UnknownError = 509
};

/** One HTTP answer of an endpoint: status, JSON body and what the log line should say. */
struct FApiAnswer
{
	unsigned HttpStatus = 200;
	std::string Body;
	int Code = 200;
	std::string Note;
};

/**
 * {"success":true,"code":200,"message":{"description":...},"requestId":...,"result":{...}}
 * WriteResult writes the members of "result" into the already open object.
 */
FApiAnswer MakeSuccessAnswer(std::string_view Description, std::string_view RequestId, const std::function<void(VocalithWire::FJsonWriter&)>& WriteResult);

/** {"success":false,"code":Code,"message":{"description":...},"requestId":...} with HTTP 200. */
FApiAnswer MakeErrorAnswer(EServerCode Code, std::string_view Description, std::string_view RequestId);

/** {"detail":"..."} with the given HTTP status, as the web framework of deployed servers answers. */
FApiAnswer MakeDetailAnswer(unsigned HttpStatus, std::string_view Detail);
} // namespace VocalithServer
