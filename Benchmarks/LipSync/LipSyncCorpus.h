// The lip-sync ground truth: the test sentences synthesized with Flite's US English voices, each
// 10 ms frame's viseme taken from the phone the voice says is playing at the frame's middle
// (Tests/LipSync/Data/PhonemeVisemes.txt). The network is trained on one part and judged on the rest.

#pragma once

#include "VocalithLipSyncAnalyzer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VocalithLipSyncCorpus
{
struct FUtterance
{
	std::string Voice;
	/** The voice's place among the corpus's voices; -1 for audio of no voice. */
	int VoiceIndex = -1;
	int SentenceIndex = 0;
	/** Kept from training: every third sentence of every voice. */
	bool bHeldOut = false;
	int SampleRate = 0;
	std::vector<int16_t> Samples;
	/** Where each phone ends (seconds) and its viseme, in order. */
	std::vector<std::pair<double, EVocalithViseme>> PhoneEnds;

	/** The viseme of the phone playing at Seconds (sil past the last one). */
	EVocalithViseme GetVisemeAt(double Seconds) const;
};

/** Seven groups of visemes told apart by the accuracy figures: silence; PP; FF; aa; oh/ou; E/ih; other consonants. */
int GetGroup(EVocalithViseme Viseme);
constexpr int GroupCount = 7;

/** The group whose visemes weigh most in Frame. */
int GetStrongestGroup(const FVocalithLipSyncFrame& Frame);

/** Synthesizes every sentence with every voice, in turn. Returns the count of phones the table has no viseme for. */
long ForEachUtterance(const std::function<void(const FUtterance&)>& Visit);

/**
 * The sentences spoken by eSpeak NG's en-us voice (the espeak-ng program, run for each), whose phones
 * PocketSphinx aligns with the words' dictionary pronunciations, as eSpeak NG's command reports no
 * phone timings of its own voices. Never part of training (bHeldOut). Returns the count of sentences
 * that could not be spoken or aligned.
 */
long ForEachEspeakUtterance(const std::function<void(const FUtterance&)>& Visit);
} // namespace VocalithLipSyncCorpus
