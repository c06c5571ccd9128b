#include "SharedLanguageModel.h"

#include <ps_search.h>

namespace VocalithServer
{
namespace
{
constexpr const char* SharedSearchName = "shared_ngram";
}

std::shared_ptr<FSharedLanguageModel> FSharedLanguageModel::Load(const std::string& Path, ps_decoder_t* Decoder)
{
	// A log table of its own, made as the decoder made its own: the model outlives any one decoder.
	cmd_ln_t* Config = ps_get_config(Decoder);
	logmath_t* LogMath = logmath_init(cmd_ln_float_r(Config, "-logbase"), 0, cmd_ln_boolean_r(Config, "-bestpath"));
	if (LogMath == nullptr)
	{
		return nullptr;
	}
	// Weighted with the decoder's language weight and word insertion penalty, as ps_init reads "-lm".
	ngram_model_t* Model = ngram_model_read(Config, Path.c_str(), NGRAM_AUTO, LogMath);
	if (Model == nullptr)
	{
		logmath_free(LogMath);
		return nullptr;
	}
	return std::shared_ptr<FSharedLanguageModel>(new FSharedLanguageModel(Model, LogMath));
}

FSharedLanguageModel::~FSharedLanguageModel()
{
	ngram_model_free(Model);
	logmath_free(LogMath);
}

bool FSharedLanguageModel::UseFor(ps_decoder_t* Decoder)
{
	return ps_set_lm(Decoder, SharedSearchName, Model) >= 0 && ps_set_search(Decoder, SharedSearchName) >= 0;
}
} // namespace VocalithServer
