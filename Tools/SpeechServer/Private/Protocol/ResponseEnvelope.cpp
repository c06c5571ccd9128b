#include "ResponseEnvelope.h"

namespace VocalithServer
{
namespace
{
void WriteEnvelopeHead(VocalithWire::FJsonWriter& Writer, bool bSuccess, int Code, std::string_view Description, std::string_view RequestId)
{
	Writer.BeginObject();
	Writer.Key("success").Bool(bSuccess);
	Writer.Key("code").Integer(Code);
	Writer.Key("message").BeginObject().Key("description").String(Description).EndObject();
	Writer.Key("requestId").String(RequestId);
}
} // namespace

FApiAnswer MakeSuccessAnswer(std::string_view Description, std::string_view RequestId, const std::function<void(VocalithWire::FJsonWriter&)>& WriteResult)
{
	VocalithWire::FJsonWriter Writer;
	WriteEnvelopeHead(Writer, true, static_cast<int>(EServerCode::Ok), Description, RequestId);
	Writer.Key("result").BeginObject();
	WriteResult(Writer);
	Writer.EndObject();
	Writer.EndObject();
	return FApiAnswer{200, Writer.TakeText(), static_cast<int>(EServerCode::Ok), {}};
}

FApiAnswer MakeErrorAnswer(EServerCode Code, std::string_view Description, std::string_view RequestId)
{
	VocalithWire::FJsonWriter Writer;
	WriteEnvelopeHead(Writer, false, static_cast<int>(Code), Description, RequestId);
	Writer.EndObject();
	return FApiAnswer{200, Writer.TakeText(), static_cast<int>(Code), std::string(Description)};
}

FApiAnswer MakeDetailAnswer(unsigned HttpStatus, std::string_view Detail)
{
	VocalithWire::FJsonWriter Writer;
	Writer.BeginObject().Key("detail").String(Detail).EndObject();
	return FApiAnswer{HttpStatus, Writer.TakeText(), 0, std::string(Detail)};
}
} // namespace VocalithServer
