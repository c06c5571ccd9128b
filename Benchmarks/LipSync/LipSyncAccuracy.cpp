// Compares the analysis's frames with the corpus's phone timings (LipSyncCorpus.h) on seven viseme
// groups, on the mouth's opening and on silence against speech, for the frames held out of the
// network's training only; an energy envelope (silence below the speech level, else an open vowel,
// and the level as the opening) is measured beside it. eSpeak NG's en-us voice, never trained on,
// is judged the same way against its phones as PocketSphinx aligns them. Prints one table and the
// analysis's CPU time per 10 ms of audio.

#include "LipSyncCorpus.h"
#include "VocalithLipSyncAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
double Correlation(const std::vector<double>& A, const std::vector<double>& B)
{
	const double N = double(A.size());
	double MeanA = 0.0, MeanB = 0.0;
	for (size_t Index = 0; Index < A.size(); ++Index)
	{
		MeanA += A[Index] / N;
		MeanB += B[Index] / N;
	}
	double Cov = 0.0, VarA = 0.0, VarB = 0.0;
	for (size_t Index = 0; Index < A.size(); ++Index)
	{
		Cov += (A[Index] - MeanA) * (B[Index] - MeanB);
		VarA += (A[Index] - MeanA) * (A[Index] - MeanA);
		VarB += (B[Index] - MeanB) * (B[Index] - MeanB);
	}
	return VarA > 0.0 && VarB > 0.0 ? Cov / std::sqrt(VarA * VarB) : 0.0;
}

struct FScore
{
	long Frames = 0;
	long Agreed = 0;
	long BaselineAgreed = 0;
	long SpeechAgreed = 0;
	long BaselineSpeechAgreed = 0;
	std::vector<double> Truth;
	std::vector<double> Open;
	std::vector<double> BaselineOpen;
};
} // namespace

int main()
{
	std::map<std::string, FScore> Scores;
	double AnalysisSeconds = 0.0;
	long AnalysedFrames = 0;
	int Sentences = 0;
	auto Judge = [&](const VocalithLipSyncCorpus::FUtterance& Utterance)
	{
		TArray<uint8> PCM;
		PCM.SetNumUninitialized(int32(Utterance.Samples.size() * 2));
		FMemory::Memcpy(PCM.GetData(), Utterance.Samples.data(), PCM.Num());
		TArray<FVocalithLipSyncFrame> Frames;
		FString Error;
		const auto Start = std::chrono::steady_clock::now();
		FVocalithLipSyncAnalyzer::AnalyzePCM(PCM, Utterance.SampleRate, Frames, Error);
		AnalysisSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		AnalysedFrames += Frames.Num();
		Sentences = std::max(Sentences, Utterance.SentenceIndex + 1);
		if (!Utterance.bHeldOut)
		{
			return;
		}
		FScore& Score = Scores[Utterance.Voice];

		// The baseline: the level of each 10 ms against the sentence's loudest.
		const int Hop = Utterance.SampleRate / 100;
		const int NumSamples = int(Utterance.Samples.size());
		std::vector<double> Levels(size_t(Frames.Num()), -120.0);
		double Loudest = -120.0;
		for (int Frame = 0; Frame < Frames.Num(); ++Frame)
		{
			double Squares = 0.0;
			int Count = 0;
			for (int Index = Frame * Hop; Index < std::min(NumSamples, (Frame + 1) * Hop); ++Index, ++Count)
			{
				Squares += double(Utterance.Samples[size_t(Index)]) * Utterance.Samples[size_t(Index)] / (32768.0 * 32768.0);
			}
			Levels[size_t(Frame)] = 10.0 * std::log10(Squares / std::max(Count, 1) + 1e-12);
			Loudest = std::max(Loudest, Levels[size_t(Frame)]);
		}
		for (int Frame = 0; Frame < Frames.Num(); ++Frame)
		{
			const EVocalithViseme Truth = Utterance.GetVisemeAt((Frame + 0.5) * 0.01);
			const int TruthGroup = VocalithLipSyncCorpus::GetGroup(Truth);
			const int Group = VocalithLipSyncCorpus::GetStrongestGroup(Frames[Frame]);
			const bool bBaselineSpeech = Levels[size_t(Frame)] > Loudest - 35.0;
			const int BaselineGroup = bBaselineSpeech ? 3 : 0;
			++Score.Frames;
			Score.Agreed += Group == TruthGroup ? 1 : 0;
			Score.BaselineAgreed += BaselineGroup == TruthGroup ? 1 : 0;
			Score.SpeechAgreed += (Group == 0) == (TruthGroup == 0) ? 1 : 0;
			Score.BaselineSpeechAgreed += (BaselineGroup == 0) == (TruthGroup == 0) ? 1 : 0;
			Score.Truth.push_back(VocalithViseme::GetOpenness(Truth));
			Score.Open.push_back(Frames[Frame].MouthOpen);
			Score.BaselineOpen.push_back(bBaselineSpeech ? (Levels[size_t(Frame)] - (Loudest - 35.0)) / 35.0 : 0.0);
		}
	};
	const long UnknownPhones = VocalithLipSyncCorpus::ForEachUtterance(Judge);
	std::map<std::string, FScore> FliteScores;
	FliteScores.swap(Scores);
	const long NotAligned = VocalithLipSyncCorpus::ForEachEspeakUtterance(Judge);
	std::map<std::string, FScore> EspeakScores;
	EspeakScores.swap(Scores);

	std::printf("Lip sync against Flite's phone timings, frames held out of training (%d sentences per voice, every third held out; goals: groups >= 75 %%, opening r >= 0.8)\n", Sentences);
	std::printf("%-14s %8s %12s %14s %12s %14s %12s %14s\n", "voice", "frames", "groups %", "baseline %", "opening r", "baseline r", "speech %", "baseline %");
	FScore All;
	for (auto& [Name, Score] : FliteScores)
	{
		std::printf("%-14s %8ld %12.1f %14.1f %12.2f %14.2f %12.1f %14.1f\n", Name.c_str(), Score.Frames, 100.0 * Score.Agreed / Score.Frames, 100.0 * Score.BaselineAgreed / Score.Frames, Correlation(Score.Truth, Score.Open), Correlation(Score.Truth, Score.BaselineOpen), 100.0 * Score.SpeechAgreed / Score.Frames, 100.0 * Score.BaselineSpeechAgreed / Score.Frames);
		All.Frames += Score.Frames;
		All.Agreed += Score.Agreed;
		All.BaselineAgreed += Score.BaselineAgreed;
		All.SpeechAgreed += Score.SpeechAgreed;
		All.BaselineSpeechAgreed += Score.BaselineSpeechAgreed;
		All.Truth.insert(All.Truth.end(), Score.Truth.begin(), Score.Truth.end());
		All.Open.insert(All.Open.end(), Score.Open.begin(), Score.Open.end());
		All.BaselineOpen.insert(All.BaselineOpen.end(), Score.BaselineOpen.begin(), Score.BaselineOpen.end());
	}
	std::printf("%-14s %8ld %12.1f %14.1f %12.2f %14.2f %12.1f %14.1f\n", "all", All.Frames, 100.0 * All.Agreed / All.Frames, 100.0 * All.BaselineAgreed / All.Frames, Correlation(All.Truth, All.Open), Correlation(All.Truth, All.BaselineOpen), 100.0 * All.SpeechAgreed / All.Frames, 100.0 * All.BaselineSpeechAgreed / All.Frames);
	for (auto& [Name, Score] : EspeakScores)
	{
		std::printf("%-14s %8ld %12.1f %14.1f %12.2f %14.2f %12.1f %14.1f\n", "espeak-ng*", Score.Frames, 100.0 * Score.Agreed / Score.Frames, 100.0 * Score.BaselineAgreed / Score.Frames, Correlation(Score.Truth, Score.Open), Correlation(Score.Truth, Score.BaselineOpen), 100.0 * Score.SpeechAgreed / Score.Frames, 100.0 * Score.BaselineSpeechAgreed / Score.Frames);
	}
	std::printf("* eSpeak NG's en-us voice, never trained on, its phones aligned by PocketSphinx (%ld sentences not aligned)\n", NotAligned);
	std::printf("Analysis CPU: %.4f ms per 10 ms of audio (goal <= 0.05 ms); phones without a viseme: %ld\n", 1000.0 * AnalysisSeconds / std::max(AnalysedFrames, 1L), UnknownPhones);
	return 0;
}
