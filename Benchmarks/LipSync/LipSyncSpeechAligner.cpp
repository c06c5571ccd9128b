#include "LipSyncSpeechAligner.h"

#include <pocketsphinx.h>

#include <algorithm>

FLipSyncSpeechAligner::FLipSyncSpeechAligner()
{
	const std::string Model = "/usr/share/pocketsphinx/model/en-us";
	Config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (Model + "/en-us").c_str(), "-dict", (Model + "/cmudict-en-us.dict").c_str(), "-logfn", "/dev/null", nullptr);
	Decoder = Config ? ps_init(Config) : nullptr;
}

FLipSyncSpeechAligner::~FLipSyncSpeechAligner()
{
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
	std::string Grammar = "#JSGF V1.0;\ngrammar transcript;\npublic <transcript> =";
	for (const std::string& Word : Words)
	{
		Grammar += " " + Word;
	}
	Grammar += ";\n";
	std::vector<bool> Speech(Frames, false);
	if (ps_set_jsgf_string(Decoder, "transcript", Grammar.c_str()) != 0 || ps_set_search(Decoder, "transcript") != 0)
	{
		return {};
	}
	ps_start_utt(Decoder);
	ps_process_raw(Decoder, Samples.data(), Samples.size(), FALSE, TRUE);
	ps_end_utt(Decoder);
	int32 Score = 0;
	if (!ps_get_hyp(Decoder, &Score))
	{
		return {};
	}
	for (ps_seg_t* Segment = ps_seg_iter(Decoder); Segment; Segment = ps_seg_next(Segment))
	{
		const std::string Word = ps_seg_word(Segment);
		if (Word.empty() || Word[0] == '<' || Word[0] == '[' || Word == "(NULL)")
		{
			continue;
		}
		int First = 0, Last = 0;
		ps_seg_frames(Segment, &First, &Last);
		for (int Frame = std::max(First, 0); Frame <= Last && size_t(Frame) < Frames; ++Frame)
		{
			Speech[size_t(Frame)] = true;
		}
	}
	return Speech;
}
