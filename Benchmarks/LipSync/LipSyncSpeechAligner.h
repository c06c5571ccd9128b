// Where a recording's words are: its transcript aligned with PocketSphinx's US English model. Kept
// apart from the engine's headers, whose integer types PocketSphinx's headers declare again.

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

class FLipSyncSpeechAligner
{
public:
	FLipSyncSpeechAligner();
	~FLipSyncSpeechAligner();
	FLipSyncSpeechAligner(const FLipSyncSpeechAligner&) = delete;
	FLipSyncSpeechAligner& operator=(const FLipSyncSpeechAligner&) = delete;

	bool IsLoaded() const
	{
		return Decoder != nullptr;
	}

	/**
	 * One flag per 10 ms of 16 kHz Samples (Frames of them): whether a word of the transcript covers
	 * the frame, the decoder placing silences and fillers between the words as it hears them. Empty
	 * when the recording cannot be aligned with the words.
	 */
	std::vector<bool> FindSpeech(const std::vector<std::string>& Words, const std::vector<int16_t>& Samples, size_t Frames);

	/**
	 * Where each phone of Words (their first pronunciations in PocketSphinx's dictionary) ends in 16 kHz
	 * Samples, in seconds, with the phone's name in lower case; "pau" for silence between them. Empty
	 * when a word is not in the dictionary or the phones cannot be aligned.
	 */
	std::vector<std::pair<double, std::string>> FindPhones(const std::vector<std::string>& Words, const std::vector<int16_t>& Samples);

private:
	cmd_ln_s* Config = nullptr;
	ps_decoder_s* Decoder = nullptr;
	// A second decoder whose words are the phones, so that a grammar of phones places each one.
	cmd_ln_s* PhoneConfig = nullptr;
	ps_decoder_s* PhoneDecoder = nullptr;
	std::string PhoneDictionaryPath;
};
