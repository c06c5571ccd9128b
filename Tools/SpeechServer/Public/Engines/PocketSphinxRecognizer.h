#pragma once

#include "SpeechRecognizer.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace VocalithServer
{
struct FPocketSphinxSettings
{
	std::string AcousticModel = "/usr/share/pocketsphinx/model/en-us/en-us";
	std::string LanguageModel = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
	std::string Dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
	/** Decoders kept at most. Each holds the acoustic model and dictionary and its own search (about 60 MB). */
	int MaxDecoders = 8;
	/**
	 * Copies of the language model (about 30 MB each) that the decoders share, each decoder reading
	 * one. The decoders over one copy take turns, a thread waiting while another decodes with it,
	 * so as many copies as threads decode at once keep them from waiting on each other most of the
	 * time. Copies are loaded as decoders are made, one per decoder until there are this many.
	 */
	int LanguageModelCopies = 4;
	/** Idle decoders kept at most: one given back beyond them is freed at once. */
	int MaxIdleDecoders = 4;
	/** Idle decoders kept however long they wait, so that the next session finds one made. */
	int KeptDecoders = 1;
	/** An idle decoder beyond KeptDecoders that waits this long is freed. */
	std::chrono::milliseconds IdleLifetime = std::chrono::seconds(30);
	/** Decoders that streams never take, so that whole-utterance requests are not starved by them. */
	int RequestReserve = 2;
	/** A whole-utterance request that waits this long for a decoder gets none, and is told the server is busy. */
	std::chrono::milliseconds RequestWaitLimit = std::chrono::seconds(10);
};

/**
 * PocketSphinx with the US English model Debian ships, 16 kHz. A decoder serves one
 * recognition or one stream at a time; decoders are made on demand up to the limit, as many
 * at once as Workers has threads, and work beyond the limit waits in order. Decoders given back
 * wait idle for the next work, within MaxIdleDecoders and IdleLifetime. Streams' callbacks
 * run on Workers and whole-utterance requests' on RequestWorkers, so that a request never waits
 * behind the work of streams (either may be the other when no such wait matters).
 */
std::unique_ptr<ISpeechRecognizer> MakePocketSphinxRecognizer(const FPocketSphinxSettings& Settings, boost::asio::any_io_executor Workers, boost::asio::any_io_executor RequestWorkers);

/** Decoders that streams may hold at once: all but the request reserve, and at least one. */
int GetStreamDecoderLimit(const FPocketSphinxSettings& Settings);

/** True when the model files are present. */
bool IsPocketSphinxModelInstalled(const FPocketSphinxSettings& Settings);
} // namespace VocalithServer
