/*
 * Checks speech recognition with the Whisper model, both on the recognizer itself and through a
 * running server, and the parts around it: cutting looped decodings, mapping request languages,
 * and checking the model's folder before a start. Audio comes from recorded English, from eSpeak
 * NG, from the server's own synthesis and from generated noise. The recognizer's tests share one
 * instance and one thread pool for the suite, and wait on promises that its callbacks fulfil. The
 * model folder tests work in a temporary directory of their own, so that they can damage files.
 */
#include "AudioResampler.h"
#include "MonoAudio.h"
#include "NeuralRecognizer.h"
#include "RecognitionModels.h"
#include "SpeechActivity.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"
#include "TranscriptErrors.h"
#include "TranscriptRepetition.h"
#include "WavAudio.h"
#include "WavCodec.h"

#include <boost/asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>

#include <unistd.h>

namespace VocalithServer::Testing
{
namespace
{
/** Reads a 16 kHz WAV file of Debian's pocketsphinx-testdata. */
std::vector<int16_t> ReadTestRecording(const std::string& InPath)
{
	std::ifstream File("/usr/share/pocketsphinx/test/data/" + InPath, std::ios::binary);
	const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
	std::string Problem;
	const std::optional<VocalithWire::FWavAudio> Wav = VocalithWire::ReadWav(Bytes, Problem);
	// A missing or unreadable file gives no samples instead of an error, so a test that needs the
	// recording should check for an empty result first.
	return Wav ? Wav->Samples : std::vector<int16_t>();
}

/** Mandarin speech from eSpeak NG's pinyin voice, at 16 kHz. */
std::vector<int16_t> SpeakPinyin(const std::string& InPinyin)
{
	// An array and not a pointer to a literal, because mkstemp writes the final name over the X's.
	char Path[] = "/tmp/vocalith-pinyin-XXXXXX";
	const int File = mkstemp(Path);
	if (File < 0)
	{
		return {};
	}
	// Only the unique name is needed: espeak-ng opens the path itself.
	close(File);
	// The quotes keep the spaces of the pinyin in one shell argument, so the pinyin must not
	// contain a single quote. The digit after a syllable is its tone.
	const std::string Command = "espeak-ng -v cmn-latn-pinyin -w " + std::string(Path) + " '" + InPinyin + "'";
	std::vector<int16_t> Samples;
	if (std::system(Command.c_str()) == 0)
	{
		std::ifstream Wav(Path, std::ios::binary);
		const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(Wav), std::istreambuf_iterator<char>()};
		std::string Problem;
		if (const std::optional<VocalithWire::FWavAudio> Audio = VocalithWire::ReadWav(Bytes, Problem))
		{
			// The voice writes at a rate of its own, taken from the WAV header, while the
			// recognizer's tests work at 16 kHz.
			Samples = ToPcm16(ResampleAudio(FromPcm16(Audio->Samples), Audio->SampleRate, 16000));
		}
	}
	// Reached also when espeak-ng failed, since mkstemp has already created the file.
	std::remove(Path);
	return Samples;
}

std::string ToLower(std::string Text)
{
	for (char& Char : Text)
	{
		// tolower is undefined for negative values, which the bytes of UTF-8 text can be where
		// char is signed.
		Char = static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
	}
	return Text;
}

/** The recognizer over the installed default model, with its own workers. */
class NeuralRecognition : public testing::Test
{
protected:
	// Loads the model once for the suite. Ownership leaves the unique_ptr here and ends in
	// TearDownTestSuite.
	static void SetUpTestSuite()
	{
		FNeuralRecognizerSettings Settings;
		Settings.ModelFolder = GetRecognitionModelFolder(GetDefaultModelDir(), DefaultAsrModel);
		std::string Error;
		Recognizer = MakeNeuralRecognizer(Settings, Workers.get_executor(), Workers.get_executor(), Error).release();
		ASSERT_NE(Recognizer, nullptr) << Error << " (scripts/setup.sh installs it)";
	}

	static void TearDownTestSuite()
	{
		delete Recognizer;
		Recognizer = nullptr;
	}

	void SetUp() override
	{
		// A fatal failure here keeps the test body from running, so that no test calls through a
		// null pointer.
		ASSERT_NE(Recognizer, nullptr);
	}

	static std::string Recognize(std::vector<int16_t> Samples, std::string_view Language)
	{
		// Turns the callback into a plain return value: the result is set on whichever thread
		// calls back, and get() blocks until then, which also keeps the captured promise alive. A
		// callback that never came would hang the test.
		std::promise<FRecognitionResult> Result;
		Recognizer->RecognizeInLanguage(std::move(Samples), Language, [&Result](FRecognitionResult Text)
			{
				Result.set_value(std::move(Text));
			});
		// A failure gets a text of its own, because empty text is a valid result, the one expected
		// for silence.
		return Result.get_future().get().Text.value_or("<failed>");
	}

	static std::unique_ptr<IRecognitionStream> OpenStream()
	{
		// The same waiting as in Recognize. The stream may come back null, which the caller has to
		// check.
		std::promise<std::unique_ptr<IRecognitionStream>> Stream;
		Recognizer->OpenStream([&Stream](std::unique_ptr<IRecognitionStream> Opened)
			{
				Stream.set_value(std::move(Opened));
			});
		return Stream.get_future().get();
	}

	// The recognizer is given executors of this pool, so the pool must outlive it. It does, since
	// TearDownTestSuite deletes the recognizer before static objects are destroyed.
	static inline boost::asio::thread_pool Workers{2};
	static inline ISpeechRecognizer* Recognizer = nullptr;
};

TEST_F(NeuralRecognition, RealEnglishRecordingsGiveTheirWordsWhateverTheLanguageSaid)
{
	struct FCase
	{
		const char* Recording;
		// What the request claims, not always what is spoken: "de_de" comes with an English
		// recording and must still give English words.
		const char* Language;
		// Compared with the lower-cased transcription, so it must be written in lower case itself.
		// A fragment is enough, which leaves room for slips elsewhere.
		const char* Expected;
	};
	const FCase Cases[] = {
		{"librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "en_us", "he was not an ill"},
		{"librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "en", "might even have been made amiable"},
		{"librivox/sense_and_sensibility_01_austen_64kb-0890.wav", "", "rather selfish"},
		{"cards/001.wav", "de_de", "of clubs"},
	};
	for (const FCase& Case : Cases)
	{
		const std::vector<int16_t> Samples = ReadTestRecording(Case.Recording);
		ASSERT_FALSE(Samples.empty()) << "pocketsphinx-testdata is not installed";
		EXPECT_NE(ToLower(Recognize(Samples, Case.Language)).find(Case.Expected), std::string::npos) << Case.Recording << " with lang '" << Case.Language << "'";
	}
}

// Without a language the model guesses one, and robotic Mandarin sounds like anything to it.
// The model writes 我們; a zh_cn client reads simplified characters.
TEST_F(NeuralRecognition, AMandarinRequestGetsSimplifiedChineseText)
{
	const std::vector<int16_t> Samples = SpeakPinyin("jin1 tian1 tian1 qi4 hen3 hao3, wo3 men5 qu4 gong1 yuan2 san4 bu4 ba5");
	// More than a second at 16 kHz. This also catches the empty result that SpeakPinyin gives when
	// espeak-ng fails.
	ASSERT_GT(Samples.size(), 16000u);
	const std::string Text = Recognize(Samples, "zh_cn");
	// Both checks are needed: the first proves that the word was heard and written in simplified
	// characters, the second that no traditional form is left beside it.
	EXPECT_NE(Text.find("我们"), std::string::npos) << Text;
	EXPECT_EQ(Text.find("們"), std::string::npos) << Text;
}

// Chinese text is spoken as Mandarin syllables: eSpeak NG's plain Mandarin voice turned each
// character into toned pinyin and read its tone digit in English ("ni three").
TEST_F(NeuralRecognition, ChineseTextTheServerSpeaksIsHeardAsThatText)
{
	const std::vector<int16_t> Samples = SynthesizeSpeech("今天天气很好，我们去公园散步吧。");
	ASSERT_GT(Samples.size(), 16000u);
	// The sentence goes through synthesis and back through recognition. Only one of its words is
	// required, so a slip in another does not fail the test.
	const std::string Text = Recognize(Samples, "zh_cn");
	EXPECT_NE(Text.find("我们"), std::string::npos) << Text;
}

// Whisper invents text for silence and noise ("Thank you.", "you"); such audio never reaches it.
TEST_F(NeuralRecognition, SilenceAndSteadyNoiseGiveNoWords)
{
	// The fixed seed gives the same noise on each run.
	std::mt19937 Generator(7);
	// The deviation of 0.01 is about one percent of full scale, far below the white noise of the
	// third case.
	std::normal_distribution<float> Hiss(0.0f, 0.01f);
	std::vector<float> QuietRoom(16000 * 3);
	for (float& Sample : QuietRoom)
	{
		Sample = Hiss(Generator);
	}
	const std::vector<std::pair<const char*, std::vector<int16_t>>> Cases = {
		{"digital silence", std::vector<int16_t>(16000 * 3, 0)},
		{"a quiet room", ToPcm16(QuietRoom)},
		{"loud white noise", MakeWhiteNoise(3.0, 0.5)},
		{"a steady hum", MakeSine(120.0, 3.0, 0.3)},
	};
	for (const auto& [Name, Samples] : Cases)
	{
		// Asked with a language and without one, since the model guesses in the second case.
		// Comparing with empty text also fails on "<failed>", so an error cannot pass for silence.
		EXPECT_EQ(Recognize(Samples, "en_us"), "") << Name;
		EXPECT_EQ(Recognize(Samples, ""), "") << Name;
	}
}

TEST_F(NeuralRecognition, PartialsGrowAndTheFinalTextIsTheOneShotText)
{
	const std::vector<int16_t> Samples = ReadTestRecording("librivox/sense_and_sensibility_01_austen_64kb-0870.wav");
	ASSERT_FALSE(Samples.empty());
	std::unique_ptr<IRecognitionStream> Stream = OpenStream();
	ASSERT_TRUE(Stream);
	std::vector<std::string> Partials;
	// A tenth of a second, 1600 samples, for each piece of audio.
	constexpr size_t FrameSamples = 16000 / 10;
	for (size_t Begin = 0; Begin < Samples.size(); Begin += FrameSamples)
	{
		// The last piece may be shorter: with 4000 samples the pieces are 1600, 1600 and 800.
		// Without min the subspan would reach past the end.
		Stream->AcceptAudio(std::span(Samples).subspan(Begin, std::min(FrameSamples, Samples.size() - Begin)));
		const std::string Partial = Stream->GetPartialText();
		// The partial text is read after each piece but kept only when it changed, so the size of
		// Partials is the number of updates.
		if (!Partial.empty() && (Partials.empty() || Partials.back() != Partial))
		{
			Partials.push_back(Partial);
		}
	}
	const std::string Final = Stream->Finish();
	// Each partial waits for more new audio than the last one took to decode, so that busy cores
	// give fewer over this 7 s recording fed at once; their cadence at real time is the benchmark's.
	ASSERT_GE(Partials.size(), 2u);
	// Only the first and the last are compared, so one in between may be shorter than the one
	// before it.
	EXPECT_LT(Partials.front().size(), Partials.back().size());
	EXPECT_NE(ToLower(Final).find("john dashwood"), std::string::npos) << Final;
	// OpenStream is given no language, so the one-shot call gets none either; otherwise the two
	// could differ for that reason alone.
	const std::string OneShot = Recognize(Samples, "");
	EXPECT_EQ(ToLower(Final), ToLower(OneShot));
	// The stream starts afresh after its final text.
	EXPECT_EQ(Stream->GetPartialText(), "");
}

// Whisper given a short window: these two looped ("10 of clubs 10 of clubs") before the cut.
TEST_F(NeuralRecognition, ThreeSecondsOfTailDecodeAsTheWholeWindowDoes)
{
	FNeuralRecognizerSettings Settings;
	Settings.ModelFolder = GetRecognitionModelFolder(GetDefaultModelDir(), DefaultAsrModel);
	// Whisper decodes windows of 30 seconds, so this much padding fills the window whatever the
	// recording's length.
	Settings.TailPaddingSeconds = 30.0;
	std::string Error;
	const std::unique_ptr<ISpeechRecognizer> WholeWindow = MakeNeuralRecognizer(Settings, Workers.get_executor(), Workers.get_executor(), Error);
	ASSERT_TRUE(WholeWindow) << Error;
	for (const char* Recording : {"cards/001.wav", "librivox/sense_and_sensibility_01_austen_64kb-0930.wav"})
	{
		const std::vector<int16_t> Samples = ReadTestRecording(Recording);
		ASSERT_FALSE(Samples.empty()) << "pocketsphinx-testdata is not installed";
		std::promise<FRecognitionResult> Padded;
		// The samples are not moved, because the suite's recognizer decodes the same ones below.
		WholeWindow->RecognizeInLanguage(Samples, "en_us", [&Padded](FRecognitionResult Text)
			{
				Padded.set_value(std::move(Text));
			});
		// The words, whatever full stop the window's length gives.
		EXPECT_EQ(VocalithWire::SplitWords(Recognize(Samples, "en_us"), true), VocalithWire::SplitWords(Padded.get_future().get().Text.value_or("<failed>"), true)) << Recording;
	}
}

TEST(TranscriptRepetition, ADecodingIsCutWhereItLoopsAndSpeechThatRepeatsItselfIsKept)
{
	struct FCase
	{
		const char* Tokens;
		// How many leading tokens stay. A phrase said twice at the end keeps its first saying, 3
		// of 6 tokens, even with a full stop after it. " five five" keeps both, while six times "
		// 5" keeps 2. A repetition that other words follow stays whole, 9 of 9.
		size_t Kept;
	};
	// Tokens as Whisper writes them, split at '|'.
	const FCase Cases[] = {
		{" 10| of| clubs| 10| of| clubs", 3},
		{" 7| of| clubs| 7| of| clubs| 7| of| clubs", 3},
		{" He| was| not| an| ill|-|dis|posed| young| man|.| He| was| not| an| ill", 11},
		{" 5| 5| 5| 5| 5| 5", 2},
		{" 5|,| 5|,| 5|.| 5|,| 5", 6},
		{" five| five", 2},
		{" no|,| no|,| no|,| no", 4},
		{" ten| of| clubs| four| of| clubs", 6},
		{" I|,| I|,| I| think| so", 7},
		{" ten| of| clubs| ten| of| clubs| four| of| hearts", 9},
		{" 10| of| clubs| 10| of| clubs|.", 3},
		{" four| of| clubs|,| seven| of| hearts|,| four| of| clubs", 11},
		{"", 0},
	};
	for (const FCase& Case : Cases)
	{
		std::vector<std::string_view> Tokens;
		// Empty text gives no tokens at all, not one empty token, and so a count of 0. The space
		// at a token's start stays part of it.
		for (std::string_view Rest = Case.Tokens; !Rest.empty();)
		{
			const size_t Bar = std::min(Rest.find('|'), Rest.size());
			Tokens.push_back(Rest.substr(0, Bar));
			// At the last token Bar is already the size of the rest, and remove_prefix must not be
			// given more than that.
			Rest.remove_prefix(std::min(Bar + 1, Rest.size()));
		}
		EXPECT_EQ(CountTokensBeforeRepetition(Tokens), Case.Kept) << Case.Tokens;
	}
}

TEST(NeuralRecognitionLanguage, RequestLanguagesMapToTheModelsCodes)
{
	// Letter case and region do not matter: "ZH-TW" gives "zh". "fr_fr" gives the same empty code
	// as a request that names no language.
	const std::pair<const char*, const char*> Cases[] = {{"zh_cn", "zh"}, {"zh", "zh"}, {"ZH-TW", "zh"}, {"en_us", "en"}, {"en", "en"}, {"fr_fr", ""}, {"", ""}};
	for (const auto& [Request, Expected] : Cases)
	{
		EXPECT_EQ(GetWhisperLanguage(Request), Expected) << Request;
	}
}

/** A model folder of this test's own, removed after it. */
class RecognitionModelCache : public testing::Test
{
protected:
	void SetUp() override
	{
		// mkdtemp fills in the X's in place and creates the folder. The assertion comes before
		// ModelDir is set, so a failure leaves it empty.
		char Template[] = "/tmp/vocalith-asr-models-XXXXXX";
		ASSERT_NE(mkdtemp(Template), nullptr);
		ModelDir = Template;
	}

	// Runs even when SetUp failed; the empty path then names nothing to remove.
	void TearDown() override { std::filesystem::remove_all(ModelDir); }

	FSpeechServerOptions MakeOptions() const
	{
		FSpeechServerOptions Options = MakeTestOptions();
		Options.AsrModel = DefaultAsrModel;
		Options.ModelDir = ModelDir;
		// Keeps the server from repairing the folder by a download, so that a start meets the
		// model just as the test left it.
		Options.bFetchModels = false;
		return Options;
	}

	std::filesystem::path ModelDir;
};

// Fetched once from the hub (its client keeps the download); then checked file by file at each start.
TEST_F(RecognitionModelCache, AFetchedModelIsCheckedAndAPartialOrCorruptOneStopsTheStartNamingIt)
{
	std::string Error;
	ASSERT_TRUE(FetchRecognitionModel(ModelDir, DefaultAsrModel, Error)) << Error;
	EXPECT_EQ(CheckRecognitionModel(ModelDir, DefaultAsrModel), "");
	const std::filesystem::path Folder = GetRecognitionModelFolder(ModelDir, DefaultAsrModel);
	{
		// Opened for reading and writing, so the file is not truncated: one byte is replaced and
		// the size stays the same, which only the hash can show. The inner scope closes the
		// stream, so the change is on disk before the check.
		std::fstream Tokens(Folder / "tokens.txt", std::ios::in | std::ios::out | std::ios::binary);
		Tokens.seekp(10);
		Tokens.put('#');
	}
	EXPECT_EQ(CheckRecognitionModel(ModelDir, DefaultAsrModel), "corrupt (tokens.txt does not match its SHA-256)");
	FSpeechServer Corrupt(MakeOptions());
	EXPECT_FALSE(Corrupt.Start(Error));
	EXPECT_NE(Error.find("whisper-tiny"), std::string::npos) << Error;
	EXPECT_NE(Error.find("corrupt"), std::string::npos) << Error;
	// The message must hold the whole command, with this folder and this model, so that it can be
	// run as it stands.
	EXPECT_NE(Error.find("vocalith-fetch-asr.py " + ModelDir.string() + " whisper-tiny"), std::string::npos) << Error;

	std::filesystem::remove(Folder / "decoder.onnx");
	// tokens.txt is still corrupt at this point, so this also shows that a missing file is
	// reported ahead of a wrong hash.
	EXPECT_EQ(CheckRecognitionModel(ModelDir, DefaultAsrModel), "partial (decoder.onnx is missing)");
	FSpeechServer Partial(MakeOptions());
	EXPECT_FALSE(Partial.Start(Error));
	EXPECT_NE(Error.find("partial (decoder.onnx is missing)"), std::string::npos) << Error;
}

TEST_F(RecognitionModelCache, AnAbsentModelThatCannotBeFetchedStopsTheStartWhenOnlyNeuralEnginesWillDo)
{
	FSpeechServerOptions Options = MakeOptions();
	// With this family there is no fallback to PocketSphinx, so the absent model must end the
	// start with an error.
	Options.Engines = EEngineFamily::Neural;
	FSpeechServer Server(Options);
	std::string Error;
	EXPECT_FALSE(Server.Start(Error));
	EXPECT_NE(Error.find("the recognition model whisper-tiny is not installed"), std::string::npos) << Error;
	EXPECT_NE(Error.find("vocalith-fetch-asr.py " + ModelDir.string() + " whisper-tiny"), std::string::npos) << Error;
}

TEST_F(RecognitionModelCache, AnAbsentModelThatCannotBeFetchedLeavesPocketSphinxServingWithAWarning)
{
	FSpeechServerUnderTest Server(MakeOptions());
	EXPECT_TRUE(Server.WaitForLogLine({"warning: the recognition model whisper-tiny is not installed", "falls back to PocketSphinx"}));
	const std::vector<int16_t> Samples = ReadTestRecording("librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
	// The warning alone is not enough: a real request shows that the fallback engine answers with
	// words from the recording.
	const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", MakeRecognitionBody(Samples, 16000));
	EXPECT_NE(ToLower(Reply.Body).find("young man"), std::string::npos) << Reply.Body;
}

// Whisper's decodings take turns on its threads: a core more of the machine decodes nothing more.
TEST(NeuralRecognitionServer, RealTimeSessionsAreAdmittedForTheCoresThatDecode)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.AsrModel = DefaultAsrModel;
	Options.bFetchModels = false;
	// 0 leaves the limit to the server, which must arrive at the number computed below.
	Options.RealtimeSessions = 0;
	FSpeechServerUnderTest Server(Options);
	// Makes sure that Whisper is the engine in use, since the expected capacity holds only for it.
	ASSERT_TRUE(Server.WaitForLogLine({"recognition: Whisper whisper-tiny"}));
	const int Expected = NeuralRealtimeSessionsPerCore * std::min(FSpeechServer::CountUsableCores(), NeuralDecodingThreads);
	const FHttpReply Metrics = SendHttpRequest(Server.GetPort(), "GET", "/metrics");
	// The line breaks on both sides pin the whole line: without the second one, an expected 4
	// would also be found in 40.
	EXPECT_NE(Metrics.Body.find("\nvocalith_realtime_sessions_capacity " + std::to_string(Expected) + "\n"), std::string::npos) << Metrics.Body.substr(0, 2000);
}

TEST(NeuralRecognitionServer, AZhCnRequestIsRecognizedAsMandarinAndAnEnglishOneAsEnglish)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.AsrModel = DefaultAsrModel;
	Options.bFetchModels = false;
	FSpeechServerUnderTest Server(Options);
	EXPECT_TRUE(Server.WaitForLogLine({"recognition: Whisper whisper-tiny"}));
	const std::vector<uint8_t> Mandarin = WriteWav(SpeakPinyin("ni3 hao3, wo3 men5 qu4 gong1 yuan2 ba5"), 16000);
	const FHttpReply Chinese = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", VocalithWire::MakeRecognitionRequest({.Audio = Mandarin, .Lang = "zh_cn"}));
	// This character is the same in simplified and traditional writing, so the check is only about
	// hearing Mandarin.
	EXPECT_NE(Chinese.Body.find("我"), std::string::npos) << Chinese.Body;
	const std::vector<int16_t> English = ReadTestRecording("librivox/sense_and_sensibility_01_austen_64kb-0930.wav");
	const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", MakeRecognitionBody(English, 16000));
	EXPECT_NE(ToLower(Reply.Body).find("amiable"), std::string::npos) << Reply.Body;
}

// Each voice speaks the phonemes of the eSpeak NG voice it was trained on; given US English
// phonemes, the default voice (trained on eSpeak NG's British "en") mangled these words ("dark" for
// "dog", "flower" for "floor"). The voice varies from run to run: three of the four words will do.
TEST(NeuralRecognitionServer, WordsTheNeuralVoiceSpeaksAreHeardAsThoseWords)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.Engines = EEngineFamily::Neural;
	Options.AsrModel = DefaultAsrModel;
	Options.bFetchModels = false;
	FSpeechServerUnderTest Server(Options);
	// Both engines must be the neural ones before anything is judged, or the words heard would say
	// nothing about the neural voice.
	ASSERT_TRUE(Server.WaitForLogLine({"synthesis speaks English (neural: Piper voice"}));
	ASSERT_TRUE(Server.WaitForLogLine({"recognition: Whisper whisper-tiny"}));
	const std::pair<const char*, std::vector<std::string>> Cases[] = {
		{"My brother works at the hospital.", {"hospital"}},
		{"The dog is sleeping on the floor.", {"dog", "floor"}},
		{"We had dinner at a small restaurant.", {"restaurant"}},
	};
	// Counted over the three sentences together, which hold four wanted words: 1, 2 and 1. One
	// miss is allowed wherever it falls.
	size_t Heard = 0;
	std::string Transcriptions;
	for (const auto& [Sentence, Words] : Cases)
	{
		// The same server speaks the sentence and then transcribes its own audio.
		const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/asr", MakeRecognitionBody(SynthesizeSpeechOn(Server.GetPort(), Sentence), 16000));
		Transcriptions += Reply.Body + "\n";
		// The capture lower-cases the reply once for all words of the sentence. Words are found as
		// parts of the text, so "dogs" counts for "dog".
		Heard += std::count_if(Words.begin(), Words.end(), [Text = ToLower(Reply.Body)](const std::string& Word)
			{
				return Text.find(Word) != std::string::npos;
			});
	}
	EXPECT_GE(Heard, 3u) << Transcriptions;
}
} // namespace
} // namespace VocalithServer::Testing
