/*
 * Turns a list of sentences into labelled speech: samples plus the end time and viseme of each
 * phone. Both generators read the phone table and the sentences afresh, build one utterance at a
 * time and hand it to the caller's visitor. The Flite path takes the phone times from the
 * synthesizer itself, while the eSpeak path runs a program, reads back its WAV and has the aligner
 * find the phones. The group functions reduce visemes to the coarse classes used for scoring.
 */
#include "LipSyncCorpus.h"

#include "LipSyncSpeechAligner.h"

#include <sndfile.h>

extern "C"
{
#include <flite/flite.h>
	cst_voice* register_cmu_us_slt(const char* VoxDir);
	cst_voice* register_cmu_us_rms(const char* VoxDir);
	cst_voice* register_cmu_us_awb(const char* VoxDir);
	cst_voice* register_cmu_us_kal16(const char* VoxDir);
}

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <map>

namespace VocalithLipSyncCorpus
{
namespace
{
std::map<std::string, EVocalithViseme> ReadPhoneVisemes()
{
	std::map<std::string, EVocalithViseme> PhoneVisemes;
	std::ifstream Table(std::string(VOCALITH_LIPSYNC_DATA) + "/PhonemeVisemes.txt");
	std::string Line;
	while (std::getline(Table, Line))
	{
		// Each entry is a phone, one space and a viseme name that runs to the end of the line. A
		// line without a space or with an unknown name is dropped, and a repeated phone takes its
		// last entry.
		if (Line.empty() || Line[0] == '#')
		{
			continue;
		}
		const size_t Space = Line.find(' ');
		EVocalithViseme Found;
		if (Space != std::string::npos && VocalithViseme::FindByName(FString(UTF8_TO_TCHAR(Line.substr(Space + 1).c_str())), Found))
		{
			PhoneVisemes[Line.substr(0, Space)] = Found;
		}
	}
	return PhoneVisemes;
}

std::vector<std::string> ReadSentences()
{
	std::vector<std::string> Sentences;
	std::ifstream File(std::string(VOCALITH_LIPSYNC_DATA) + "/Sentences.txt");
	std::string Line;
	while (std::getline(File, Line))
	{
		// Blank lines take no index, so SentenceIndex counts only kept sentences. Adding or
		// removing one shifts the held-out choice for those after it.
		if (!Line.empty())
		{
			Sentences.push_back(Line);
		}
	}
	return Sentences;
}
} // namespace

EVocalithViseme FUtterance::GetVisemeAt(double Seconds) const
{
	// PhoneEnds must be in ascending order, as the first end not before Seconds wins. With ends
	// 0.10 and 0.18, 0.105 falls in the second phone and exactly 0.10 still in the first.
	for (const auto& [End, Viseme] : PhoneEnds)
	{
		if (End >= Seconds)
		{
			return Viseme;
		}
	}
	return EVocalithViseme::Sil;
}

int GetGroup(EVocalithViseme Viseme)
{
	// The results index an array of GroupCount floats, so they must stay below it. Group 0 has to
	// remain silence, which callers test for, and a viseme not named here counts as another
	// consonant.
	switch (Viseme)
	{
		case EVocalithViseme::Sil:
			return 0;
		case EVocalithViseme::PP:
			return 1;
		case EVocalithViseme::FF:
			return 2;
		case EVocalithViseme::Aa:
			return 3;
		case EVocalithViseme::Oh:
		case EVocalithViseme::Ou:
			return 4;
		case EVocalithViseme::E:
		case EVocalithViseme::Ih:
			return 5;
		default:
			return 6;
	}
}

int GetStrongestGroup(const FVocalithLipSyncFrame& Frame)
{
	float Groups[GroupCount] = {};
	for (int Index = 0; Index < VocalithVisemeCount; ++Index)
	{
		// Weights are summed per group, so Oh at 0.30 and Ou at 0.25 together beat Aa at 0.45.
		Groups[GetGroup(static_cast<EVocalithViseme>(Index))] += Frame.Weights[Index];
	}
	int Best = 0;
	for (int Group = 1; Group < GroupCount; ++Group)
	{
		// Only a strictly larger sum wins, so a tie goes to the lower group and a frame of zeros
		// counts as silence.
		Best = Groups[Group] > Groups[Best] ? Group : Best;
	}
	return Best;
}

long ForEachUtterance(const std::function<void(const FUtterance&)>& Visit)
{
	const std::map<std::string, EVocalithViseme> PhoneVisemes = ReadPhoneVisemes();
	const std::vector<std::string> Sentences = ReadSentences();
	flite_init();
	const std::pair<const char*, cst_voice*> Voices[] = {{"cmu_us_slt", register_cmu_us_slt(nullptr)}, {"cmu_us_rms", register_cmu_us_rms(nullptr)}, {"cmu_us_awb", register_cmu_us_awb(nullptr)}, {"cmu_us_kal16", register_cmu_us_kal16(nullptr)}};
	long UnknownPhones = 0;
	for (int VoiceIndex = 0; VoiceIndex < int(std::size(Voices)); ++VoiceIndex)
	{
		const auto& [Name, Voice] = Voices[VoiceIndex];
		for (size_t Index = 0; Index < Sentences.size(); ++Index)
		{
			FUtterance Utterance;
			Utterance.Voice = Name;
			Utterance.SentenceIndex = int(Index);
			Utterance.VoiceIndex = VoiceIndex;
			// Sentences 2, 5, 8 and so on are held out for every voice alike, so no held-out
			// sentence is trained on through another voice.
			Utterance.bHeldOut = Index % 3 == 2;
			cst_utterance* Synthesis = flite_synth_text(Sentences[Index].c_str(), Voice);
			const cst_wave* Wave = utt_wave(Synthesis);
			for (const cst_item* Segment = relation_head(utt_relation(Synthesis, "Segment")); Segment; Segment = item_next(Segment))
			{
				const auto Found = PhoneVisemes.find(item_feat_string(Segment, "name"));
				UnknownPhones += Found == PhoneVisemes.end() ? 1 : 0;
				// An unknown phone is counted but still entered, as silence. Left out, its time
				// would pass to the phone after it.
				Utterance.PhoneEnds.push_back({item_feat_float(Segment, "end"), Found == PhoneVisemes.end() ? EVocalithViseme::Sil : Found->second});
			}
			Utterance.SampleRate = Wave->sample_rate;
			// The samples are copied because the wave belongs to the synthesis, which is deleted
			// before the visit.
			Utterance.Samples.assign(Wave->samples, Wave->samples + Wave->num_samples);
			delete_utterance(Synthesis);
			Visit(Utterance);
		}
	}
	return UnknownPhones;
}
long ForEachEspeakUtterance(const std::function<void(const FUtterance&)>& Visit)
{
	const std::map<std::string, EVocalithViseme> PhoneVisemes = ReadPhoneVisemes();
	const std::vector<std::string> Sentences = ReadSentences();
	FLipSyncSpeechAligner Aligner;
	char Folder[] = "/tmp/vocalith-lipsync-espeak-XXXXXX";
	if (!Aligner.IsLoaded() || !mkdtemp(Folder))
	{
		// Without the aligner or a folder nothing can be spoken, so every sentence counts as
		// failed.
		return long(Sentences.size());
	}
	const std::string WavPath = std::string(Folder) + "/sentence.wav";
	long Failed = 0;
	for (size_t Index = 0; Index < Sentences.size(); ++Index)
	{
		// eSpeak NG is a program of its own (GPL): it is run, never linked.
		std::FILE* Speaker = popen(("espeak-ng -v en-us --stdin -w " + WavPath).c_str(), "w");
		if (!Speaker)
		{
			++Failed;
			continue;
		}
		std::fputs(Sentences[Index].c_str(), Speaker);
		SF_INFO Info = {};
		// pclose waits for the program to exit, so the WAV is complete before it is opened. A
		// failed run opens nothing, which keeps the previous sentence's file from being read in
		// its place.
		SNDFILE* File = pclose(Speaker) == 0 ? sf_open(WavPath.c_str(), SFM_READ, &Info) : nullptr;
		if (!File || Info.channels != 1)
		{
			++Failed;
			if (File)
			{
				sf_close(File);
			}
			continue;
		}
		FUtterance Utterance;
		Utterance.Voice = "espeak-ng en-us";
		Utterance.SentenceIndex = int(Index);
		Utterance.bHeldOut = true;
		Utterance.SampleRate = Info.samplerate;
		Utterance.Samples.resize(size_t(Info.frames));
		// Trims the buffer to the frames really read, should the header promise more.
		Utterance.Samples.resize(size_t(sf_readf_short(File, Utterance.Samples.data(), Info.frames)));
		sf_close(File);
		// The aligner hears 16 kHz; linear interpolation is enough to place the phones.
		std::vector<int16_t> Aligned(Utterance.Samples.size() * 16000 / size_t(Info.samplerate));
		for (size_t Sample = 0; Sample < Aligned.size(); ++Sample)
		{
			const double Position = double(Sample) * Info.samplerate / 16000.0;
			// At 22050 Hz, output sample 100 lies at 137.8125, between samples 137 and 138 with a
			// fraction of 0.8125. Both indices are clamped so that the last position reads no
			// further than the final sample.
			const size_t Before = std::min(size_t(Position), Utterance.Samples.size() - 1);
			const size_t After = std::min(Before + 1, Utterance.Samples.size() - 1);
			const double Fraction = Position - double(Before);
			Aligned[Sample] = int16_t(Utterance.Samples[Before] * (1.0 - Fraction) + Utterance.Samples[After] * Fraction);
		}
		std::vector<std::string> Words;
		std::istringstream Text(Sentences[Index]);
		for (std::string Word; Text >> Word;)
		{
			std::string Plain;
			for (const unsigned char Letter : Word)
			{
				// Reduces a word to the dictionary's spelling: "Don't," becomes don't. The
				// unsigned type keeps isalpha defined for bytes above 127.
				if (std::isalpha(Letter) || Letter == '\'')
				{
					Plain += char(std::tolower(Letter));
				}
			}
			if (!Plain.empty())
			{
				Words.push_back(Plain);
			}
		}
		// The phones come back with ends in seconds, so they fit the samples at their original
		// rate too. One word missing from the dictionary fails the whole sentence.
		const std::vector<std::pair<double, std::string>> Phones = Aligner.FindPhones(Words, Aligned);
		if (Phones.empty())
		{
			++Failed;
			continue;
		}
		for (const auto& [End, Phone] : Phones)
		{
			const auto Found = PhoneVisemes.find(Phone);
			Utterance.PhoneEnds.push_back({End, Found == PhoneVisemes.end() ? EVocalithViseme::Sil : Found->second});
		}
		Visit(Utterance);
	}
	// The WAV goes first, as a folder must be empty to be removed.
	std::remove(WavPath.c_str());
	std::remove(Folder);
	return Failed;
}
} // namespace VocalithLipSyncCorpus
