#include "LipSyncCorpus.h"

extern "C"
{
#include <flite/flite.h>
	cst_voice* register_cmu_us_slt(const char* VoxDir);
	cst_voice* register_cmu_us_rms(const char* VoxDir);
	cst_voice* register_cmu_us_awb(const char* VoxDir);
	cst_voice* register_cmu_us_kal16(const char* VoxDir);
}

#include <fstream>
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
		Groups[GetGroup(static_cast<EVocalithViseme>(Index))] += Frame.Weights[Index];
	}
	int Best = 0;
	for (int Group = 1; Group < GroupCount; ++Group)
	{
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
			Utterance.bHeldOut = Index % 3 == 2;
			cst_utterance* Synthesis = flite_synth_text(Sentences[Index].c_str(), Voice);
			const cst_wave* Wave = utt_wave(Synthesis);
			for (const cst_item* Segment = relation_head(utt_relation(Synthesis, "Segment")); Segment; Segment = item_next(Segment))
			{
				const auto Found = PhoneVisemes.find(item_feat_string(Segment, "name"));
				UnknownPhones += Found == PhoneVisemes.end() ? 1 : 0;
				Utterance.PhoneEnds.push_back({item_feat_float(Segment, "end"), Found == PhoneVisemes.end() ? EVocalithViseme::Sil : Found->second});
			}
			Utterance.SampleRate = Wave->sample_rate;
			Utterance.Samples.assign(Wave->samples, Wave->samples + Wave->num_samples);
			delete_utterance(Synthesis);
			Visit(Utterance);
		}
	}
	return UnknownPhones;
}
} // namespace VocalithLipSyncCorpus
