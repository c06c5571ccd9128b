#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <pocketsphinx.h>

namespace VocalithServer
{
/**
 * An n-gram language model loaded once for several PocketSphinx decoders, which keep their own
 * search over it. Debian's PocketSphinx scores through a history cache kept inside the model, and
 * counts the model's users without a lock, so the decoders given one model take turns: every
 * call into such a decoder, from its search's creation to its release, holds GetLock().
 */
class FSharedLanguageModel
{
public:
	/** Reads the model at Path with the log base and weights of Decoder's configuration; null when it cannot. */
	static std::shared_ptr<FSharedLanguageModel> Load(const std::string& Path, ps_decoder_t* Decoder);

	FSharedLanguageModel(const FSharedLanguageModel&) = delete;
	FSharedLanguageModel& operator=(const FSharedLanguageModel&) = delete;
	~FSharedLanguageModel();

	/** Makes the model Decoder's active search (GetLock() held). False when the search cannot be made. */
	bool UseFor(ps_decoder_t* Decoder);

	std::mutex& GetLock() { return Lock; }

private:
	FSharedLanguageModel(ngram_model_t* InModel, logmath_t* InLogMath)
		: Model(InModel), LogMath(InLogMath)
	{
	}

	ngram_model_t* Model = nullptr;
	logmath_t* LogMath = nullptr;
	std::mutex Lock;
};
} // namespace VocalithServer
