/*
 * Finds when known words or their phones are spoken by forcing PocketSphinx along a grammar with a
 * single path. One decoder uses the word dictionary and marks speech frames; the other uses a
 * temporary dictionary in which each phone is a word, and so yields phone times. Both go through
 * the same decoding helper, and their segments are read straight after it, before the next decode
 * replaces them.
 */
#include "LipSyncSpeechAligner.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{
const std::string LipSyncModelFolder = "/usr/share/pocketsphinx/model/en-us";

/** The first pronunciation of each word of PocketSphinx's dictionary. */
const std::map<std::string, std::vector<std::string>>& GetPronunciations()
{
	// The dictionary is read once, on first use, and shared by all aligners.
	static const std::map<std::string, std::vector<std::string>> Pronunciations = []
	{
		std::map<std::string, std::vector<std::string>> Read;
		std::ifstream File(LipSyncModelFolder + "/cmudict-en-us.dict");
		std::string Line;
		while (std::getline(File, Line))
		{
			std::istringstream Fields(Line);
			std::string Word;
			Fields >> Word;
			// Alternative pronunciations carry a number in brackets, as in read(2), and are
			// skipped so that the first one stands.
			if (Word.empty() || Word.find('(') != std::string::npos)
			{
				continue;
			}
			std::vector<std::string>& Phones = Read[Word];
			for (std::string Phone; Fields >> Phone;)
			{
				Phones.push_back(Phone);
			}
		}
		return Read;
	}();
	return Pronunciations;
}
std::string LipSyncLowerCase(std::string Text)
{
	std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char Letter)
		{
			return char(std::tolower(Letter));
		});
	return Text;
}

/** Decodes Samples with Decoder held to a grammar of exactly Words in order; whether a path reached the end. */
bool LipSyncDecodeAlong(ps_decoder_t* Decoder, const std::vector<std::string>& Words, const std::vector<int16_t>& Samples)
{
	// The words hello and world give the rule "public <along> = hello world;", which leaves the
	// decoder to choose only the timing.
	std::string Grammar = "#JSGF V1.0;\ngrammar along;\npublic <along> =";
	for (const std::string& Word : Words)
	{
		Grammar += " " + Word;
	}
	Grammar += ";\n";
	// A missing decoder or a refused grammar is reported like a failed alignment, so callers need
	// no check of their own.
	if (!Decoder || ps_set_jsgf_string(Decoder, "along", Grammar.c_str()) != 0 || ps_set_search(Decoder, "along") != 0)
	{
		return false;
	}
	ps_start_utt(Decoder);
	// The whole recording goes in as one full utterance, not in streamed blocks.
	ps_process_raw(Decoder, Samples.data(), Samples.size(), FALSE, TRUE);
	ps_end_utt(Decoder);
	int32 Score = 0;
	return ps_get_hyp(Decoder, &Score) != nullptr;
}

// Tells spoken words from what the decoder puts between them: silences such as <sil>, fillers such
// as [NOISE] and empty grammar steps.
bool LipSyncIsWord(const std::string& Word)
{
	return !Word.empty() && Word[0] != '<' && Word[0] != '[' && Word != "(NULL)";
}
} // namespace

FLipSyncSpeechAligner::FLipSyncSpeechAligner()
{
	Config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (LipSyncModelFolder + "/en-us").c_str(), "-dict", (LipSyncModelFolder + "/cmudict-en-us.dict").c_str(), "-logfn", "/dev/null", nullptr);
	Decoder = Config ? ps_init(Config) : nullptr;
	// Each phone of the dictionary as a word of its own, spelled in lower case.
	std::set<std::string> Phones;
	for (const auto& [Word, Pronunciation] : GetPronunciations())
	{
		Phones.insert(Pronunciation.begin(), Pronunciation.end());
	}
	char Path[] = "/tmp/vocalith-lipsync-phones-XXXXXX";
	const int File = mkstemp(Path);
	if (File < 0)
	{
		return;
	}
	// mkstemp is needed only to create a unique file; the stream below opens it again by name.
	close(File);
	PhoneDictionaryPath = Path;
	std::ofstream Dictionary(PhoneDictionaryPath);
	for (const std::string& Phone : Phones)
	{
		// The phone AA becomes the entry "aa AA": a word named aa, pronounced as that one phone.
		Dictionary << LipSyncLowerCase(Phone) << " " << Phone << "\n";
	}
	// Closing flushes the entries, which must be on disk before the decoder loads them.
	Dictionary.close();
	// Wide beams: a grammar of one path must not lose it, where a synthesized voice says a phone unlike the dictionary.
	PhoneConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (LipSyncModelFolder + "/en-us").c_str(), "-dict", PhoneDictionaryPath.c_str(), "-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60", "-logfn", "/dev/null", nullptr);
	PhoneDecoder = PhoneConfig ? ps_init(PhoneConfig) : nullptr;
}

FLipSyncSpeechAligner::~FLipSyncSpeechAligner()
{
	if (PhoneDecoder)
	{
		ps_free(PhoneDecoder);
	}
	if (PhoneConfig)
	{
		cmd_ln_free_r(PhoneConfig);
	}
	// The path is empty when no temporary file could be made, and then there is nothing to delete.
	if (!PhoneDictionaryPath.empty())
	{
		std::remove(PhoneDictionaryPath.c_str());
	}
	if (Decoder)
	{
		ps_free(Decoder);
	}
	if (Config)
	{
		cmd_ln_free_r(Config);
	}
}

std::vector<bool> FLipSyncSpeechAligner::FindSpeech(const std::vector<std::string>& Words, const std::vector<int16_t>& Samples, size_t Frames)
{
	if (!LipSyncDecodeAlong(Decoder, Words, Samples))
	{
		return {};
	}
	std::vector<bool> Speech(Frames, false);
	for (ps_seg_t* Segment = ps_seg_iter(Decoder); Segment; Segment = ps_seg_next(Segment))
	{
		if (!LipSyncIsWord(ps_seg_word(Segment)))
		{
			continue;
		}
		int First = 0, Last = 0;
		ps_seg_frames(Segment, &First, &Last);
		// Last is inclusive. The decoder may count more frames than the caller asked for, so the
		// range is clipped to Frames; frames no word covers stay false.
		for (int Frame = std::max(First, 0); Frame <= Last && size_t(Frame) < Frames; ++Frame)
		{
			Speech[size_t(Frame)] = true;
		}
	}
	return Speech;
}

std::vector<std::pair<double, std::string>> FLipSyncSpeechAligner::FindPhones(const std::vector<std::string>& Words, const std::vector<int16_t>& Samples)
{
	std::vector<std::string> Phones;
	for (const std::string& Word : Words)
	{
		const auto Found = GetPronunciations().find(Word);
		if (Found == GetPronunciations().end())
		{
			// A word without a pronunciation would leave a gap in the forced path, so the whole
			// alignment is given up.
			return {};
		}
		for (const std::string& Phone : Found->second)
		{
			// Lower case matches the words of the temporary dictionary, and these names are also
			// what the caller looks up.
			Phones.push_back(LipSyncLowerCase(Phone));
		}
	}
	if (!LipSyncDecodeAlong(PhoneDecoder, Phones, Samples))
	{
		return {};
	}
	std::vector<std::pair<double, std::string>> Ends;
	for (ps_seg_t* Segment = ps_seg_iter(PhoneDecoder); Segment; Segment = ps_seg_next(Segment))
	{
		const std::string Word = ps_seg_word(Segment);
		int First = 0, Last = 0;
		ps_seg_frames(Segment, &First, &Last);
		// A segment ends where its last 10 ms frame does: frames 10 to 17 end at 0.18 s. Silences
		// and fillers are kept as pau, so that their time is not added to the next phone.
		Ends.push_back({(Last + 1) * 0.01, LipSyncIsWord(Word) ? Word : "pau"});
	}
	return Ends;
}
