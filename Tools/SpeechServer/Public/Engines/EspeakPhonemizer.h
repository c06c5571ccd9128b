#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace VocalithServer
{
class FEspeakProgram;

/**
 * Turns text into the IPA phonemes Piper voices are trained on, with eSpeak NG's command-line
 * program (eSpeak NG is GPL-3.0; nothing of ours links to it for this). One program runs for the
 * life of the phonemizer and takes a text a line, so a text pays no start-up of its own; a program
 * that fails or hangs is ended and started afresh for the next text. One text at a time.
 */
class FEspeakPhonemizer
{
public:
	/** EspeakVoice as eSpeak NG names it ("en", "en-us", "de"). */
	explicit FEspeakPhonemizer(std::string EspeakVoice);
	~FEspeakPhonemizer();
	FEspeakPhonemizer(const FEspeakPhonemizer&) = delete;
	FEspeakPhonemizer& operator=(const FEspeakPhonemizer&) = delete;

	/** Starts the program; false when it is missing (Debian package espeak-ng) or does not answer. A voice it does not know is spoken by its default one. */
	bool Start();

	/**
	 * The phonemes of Text; clauses eSpeak NG finds inside it come back joined by ", ". False when
	 * the program failed (it is started again on the next call).
	 */
	bool Phonemize(std::string_view Text, std::string& OutPhonemes);

private:
	/** The next line of the program's output, without its line break; false on a failure or after the wait limit. */
	bool ReadLine(std::string& OutLine);
	void Stop();

	std::string Voice;
	/** The phonemes of the marker word, which end each answer. */
	std::string MarkerPhonemes;
	std::string Unread;
	std::unique_ptr<FEspeakProgram> Program;
};
} // namespace VocalithServer
