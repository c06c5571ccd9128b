// Silence against speech on human recordings: the cards and librivox sets of Debian's
// pocketsphinx-testdata. The reference is each recording's transcript aligned with PocketSphinx (a
// grammar of exactly the transcript's words, which the decoder places with silences and fillers
// between them): a 10 ms frame is speech when a word of the transcript covers it. The analysis's
// frame is speech when the strongest of the seven viseme groups is not silence; the energy envelope's when its level is
// within 35 dB of the recording's loudest frame.

#include "VocalithLipSyncAnalyzer.h"

#include "LipSyncCorpus.h"
#include "LipSyncSpeechAligner.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string TestData = "/usr/share/pocketsphinx/test/data";

struct FRecording
{
	std::string Path;
	std::vector<std::string> Words;
};

/** The recordings of a set's transcription file: lines of "<s> words </s> (id)". */
std::vector<FRecording> ReadSet(const std::string& Folder, const std::string& Transcription, const std::string& Suffix)
{
	std::vector<FRecording> Recordings;
	std::ifstream File(TestData + "/" + Folder + "/" + Transcription);
	std::string Line;
	while (std::getline(File, Line))
	{
		const size_t Open = Line.rfind('(');
		const size_t Close = Line.rfind(')');
		if (Open == std::string::npos || Close == std::string::npos)
		{
			continue;
		}
		FRecording Recording;
		Recording.Path = TestData + "/" + Folder + "/" + Line.substr(Open + 1, Close - Open - 1) + Suffix;
		std::istringstream Words(Line.substr(0, Open));
		for (std::string Word; Words >> Word;)
		{
			if (Word != "<s>" && Word != "</s>")
			{
				Recording.Words.push_back(Word);
			}
		}
		Recordings.push_back(Recording);
	}
	return Recordings;
}

std::vector<int16_t> ReadSamples(const std::string& Path, int& OutSampleRate)
{
	SF_INFO Info = {};
	SNDFILE* File = sf_open(Path.c_str(), SFM_READ, &Info);
	if (!File || Info.channels != 1)
	{
		if (File)
		{
			sf_close(File);
		}
		return {};
	}
	std::vector<int16_t> Samples(size_t(Info.frames));
	Samples.resize(size_t(sf_readf_short(File, Samples.data(), Info.frames)));
	sf_close(File);
	OutSampleRate = Info.samplerate;
	return Samples;
}

struct FTally
{
	long Frames = 0;
	long SpeechFrames = 0;
	long Agreed = 0;
	long BaselineAgreed = 0;
};
} // namespace

int main()
{
	FLipSyncSpeechAligner Aligner;
	if (!Aligner.IsLoaded())
	{
		std::fprintf(stderr, "PocketSphinx's en-us model could not be loaded\n");
		return 1;
	}
	const std::pair<const char*, std::vector<FRecording>> Sets[] = {
		{"cards", ReadSet("cards", "cards.transcription", ".wav")},
		{"librivox", ReadSet("librivox", "transcription", ".wav")},
	};
	std::printf("Silence against speech on pocketsphinx-testdata, reference: the transcript aligned by PocketSphinx (goal >= 90 %%)\n");
	std::printf("%-10s %10s %8s %12s %12s %12s\n", "set", "recordings", "frames", "speech %", "analysis %", "baseline %");
	FTally All;
	int Failed = 0;
	for (const auto& [Name, Recordings] : Sets)
	{
		FTally Tally;
		for (const FRecording& Recording : Recordings)
		{
			int SampleRate = 0;
			const std::vector<int16_t> Samples = ReadSamples(Recording.Path, SampleRate);
			TArray<uint8> PCM;
			PCM.SetNumUninitialized(int32(Samples.size() * 2));
			FMemory::Memcpy(PCM.GetData(), Samples.data(), PCM.Num());
			TArray<FVocalithLipSyncFrame> Frames;
			FString Error;
			const std::vector<bool> Reference = SampleRate == 16000 && FVocalithLipSyncAnalyzer::AnalyzePCM(PCM, SampleRate, Frames, Error) ? Aligner.FindSpeech(Recording.Words, Samples, size_t(Frames.Num())) : std::vector<bool>();
			if (Reference.empty())
			{
				std::fprintf(stderr, "%s: not analysed or not aligned\n", Recording.Path.c_str());
				++Failed;
				continue;
			}
			std::vector<double> Levels(Reference.size(), -120.0);
			for (size_t Frame = 0; Frame < Reference.size(); ++Frame)
			{
				double Squares = 0.0;
				const size_t End = std::min(Samples.size(), (Frame + 1) * 160);
				for (size_t Index = Frame * 160; Index < End; ++Index)
				{
					Squares += double(Samples[Index]) * Samples[Index] / (32768.0 * 32768.0);
				}
				Levels[Frame] = 10.0 * std::log10(Squares / 160.0 + 1e-12);
			}
			const double Loudest = *std::max_element(Levels.begin(), Levels.end());
			for (size_t Frame = 0; Frame < Reference.size(); ++Frame)
			{
				const bool bSpeech = VocalithLipSyncCorpus::GetStrongestGroup(Frames[int32(Frame)]) != 0;
				++Tally.Frames;
				Tally.SpeechFrames += Reference[Frame] ? 1 : 0;
				Tally.Agreed += bSpeech == Reference[Frame] ? 1 : 0;
				Tally.BaselineAgreed += (Levels[Frame] > Loudest - 35.0) == Reference[Frame] ? 1 : 0;
			}
		}
		std::printf("%-10s %10zu %8ld %12.1f %12.1f %12.1f\n", Name, Recordings.size(), Tally.Frames, 100.0 * Tally.SpeechFrames / std::max(Tally.Frames, 1L), 100.0 * Tally.Agreed / std::max(Tally.Frames, 1L), 100.0 * Tally.BaselineAgreed / std::max(Tally.Frames, 1L));
		All.Frames += Tally.Frames;
		All.SpeechFrames += Tally.SpeechFrames;
		All.Agreed += Tally.Agreed;
		All.BaselineAgreed += Tally.BaselineAgreed;
	}
	std::printf("%-10s %10s %8ld %12.1f %12.1f %12.1f\n", "all", "", All.Frames, 100.0 * All.SpeechFrames / std::max(All.Frames, 1L), 100.0 * All.Agreed / std::max(All.Frames, 1L), 100.0 * All.BaselineAgreed / std::max(All.Frames, 1L));
	return Failed == 0 ? 0 : 1;
}
