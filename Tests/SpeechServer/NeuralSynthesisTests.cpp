#include "EspeakPhonemizer.h"
#include "MonoAudio.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"
#include "SynthesisVoiceChoice.h"
#include "RecognitionModels.h"
#include "VoiceModels.h"
#include "WavCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace VocalithServer::Testing
{
namespace
{
namespace fs = std::filesystem;

/** Sets an environment variable for one scope, as the fetch script's process inherits it. */
class FScopedVariable
{
public:
	FScopedVariable(const char* InName, const std::string& Value)
		: Name(InName)
	{
		// The old value is copied before setenv runs, because the pointer from getenv need not
		// stay valid after a change.
		if (const char* Old = std::getenv(Name))
		{
			Previous = Old;
		}
		// Changes the environment of the whole process, so the object must exist before the server
		// or fetch that should see the value is started.
		setenv(Name, Value.c_str(), 1);
	}
	~FScopedVariable()
	{
		// A variable that was set but empty is restored as empty; only one that did not exist is
		// removed again.
		if (Previous)
		{
			setenv(Name, Previous->c_str(), 1);
		}
		else
		{
			unsetenv(Name);
		}
	}

private:
	// Only the pointer is kept, and the destructor uses it again, so the name must outlive the
	// object, as a string literal does.
	const char* Name;
	std::optional<std::string> Previous;
};

void WriteFile(const fs::path& Path, std::string_view Content)
{
	// Replaces what the file held. The unnamed stream closes it at the end of the statement, so
	// the content can be read right after the call.
	std::ofstream(Path, std::ios::binary) << Content;
}

/** The installed default voice (scripts/setup.sh fetches it), fetched here when it is not. */
const fs::path& GetDefaultVoiceModelDir()
{
	// The static runs the lambda once per process, so there is at most one fetch, and a failed one
	// is reported once. Later callers get the folder all the same.
	static const fs::path ModelDir = []
	{
		const fs::path Folder = GetDefaultModelDir();
		std::string Error;
		// The fetch is tried only when the check finds the voice not installed, thanks to the
		// short-circuit.
		if (CheckVoiceModel(Folder, DefaultTtsVoice).State != EVoiceModelState::Installed && !FetchVoiceModel(Folder, DefaultTtsVoice, Error))
		{
			ADD_FAILURE() << Error;
		}
		return Folder;
	}();
	return ModelDir;
}

FSpeechServerOptions MakeNeuralOptions()
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.Engines = EEngineFamily::Neural;
	Options.ModelDir = GetDefaultVoiceModelDir();
	return Options;
}

std::optional<FMonoAudio> Synthesize(uint16_t Port, const VocalithWire::FSynthesisRequest& Request, std::string& OutProblem)
{
	const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/tts", VocalithWire::MakeSynthesisRequest(Request));
	const std::optional<VocalithWire::FSynthesisAnswer> Answer = VocalithWire::ReadSynthesisAnswer(Reply.Body, OutProblem);
	FMonoAudio Audio;
	// Either step can fail, an answer without audio or audio that is no readable WAV; both return
	// nothing and leave the reason to OutProblem.
	if (!Answer || !ReadWav(Answer->Wav, Audio, OutProblem))
	{
		return std::nullopt;
	}
	return Audio;
}

std::string Recognize(uint16_t Port, const FMonoAudio& Audio)
{
	std::string Problem;
	const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/asr", MakeRecognitionBody(ToPcm16(Audio.Samples), Audio.SampleRate));
	const std::optional<VocalithWire::FRecognitionAnswer> Answer = VocalithWire::ReadRecognitionAnswer(Reply.Body, Problem);
	// A failure comes back as text in place of the transcription, so that it shows up in the
	// message of the check that follows.
	return Answer ? Answer->Transcription : "(no result: " + Problem + ")";
}

/** Root mean square of the samples, 0 to 1. */
double Loudness(const std::vector<float>& Samples)
{
	double Sum = 0.0;
	for (const float Sample : Samples)
	{
		Sum += static_cast<double>(Sample) * Sample;
	}
	// No samples count as silence, which avoids a division by zero. A steady level of 0.5 gives
	// 0.5.
	return Samples.empty() ? 0.0 : std::sqrt(Sum / static_cast<double>(Samples.size()));
}

/** A voice folder of three small files and their hash list, as the fetch script leaves one. */
void WriteVoiceFixture(const fs::path& Folder)
{
	fs::create_directories(Folder);
	WriteFile(Folder / "model.onnx", "model");
	WriteFile(Folder / "tokens.txt", "tokens");
	WriteFile(Folder / "voice.json", "voice");
	// Each hash belongs to the content written above it, so changing one of those strings means
	// changing its hash too, or the intact voice counts as corrupt.
	WriteFile(Folder / "SHA256SUMS",
		"9372c470eeadd5ecd9c3c74c2b3cb633f8e2f2fad799250a0f70d652b6b825e4  model.onnx\n"
		"c51e455b41df6c017327e16001dd064b8b6733faeaa69b23d9bd79c8079237d5  tokens.txt\n"
		"c57d7e92019708b614c90fa3685cd644f543a60153fb99ec9b67c381a245fb2a  voice.json\n");
}
} // namespace

TEST(NeuralSynthesis, EnglishAndMandarinAreSpokenAtTheRequestedRateAndSpeed)
{
	FSpeechServerUnderTest Server(MakeNeuralOptions());
	EXPECT_TRUE(Server.WaitForLogLine({"synthesis speaks English (neural: Piper voice en_US-ljspeech-medium)"}));
	struct FCase
	{
		const char* Name;
		std::string_view Text;
		std::optional<double> Speed;
		// 0 leaves the rate out of the request, and the answer must then come at 22050 Hz.
		int SampleRate;
		/**
		 * Words the classic recognizer must hear, half of them at least (the voice varies from run to
		 * run, and PocketSphinx misses some of its words); none where it cannot (Chinese, fast speech).
		 */
		std::vector<std::string> Heard;
	};
	const FCase Cases[] = {
		{"English at the voice's own rate", "Please call me back as soon as possible.", std::nullopt, 0, {"please", "call", "back", "soon", "possible"}},
		{"English at 16 kHz", "The quick brown fox jumps over the lazy dog near the river bank today.", std::nullopt, 16000, {"quick", "brown", "fox", "lazy", "river", "bank", "today"}},
		{"English twice as fast", "Please call me back as soon as possible.", 2.0, 0, {}},
		{"Mandarin", "你好，欢迎光临。", std::nullopt, 16000, {}},
	};
	// Taken from the first case. The fast case speaks the same sentence and must come after it, or
	// the two lengths could not be compared.
	std::optional<double> NormalPaceSeconds;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::string Problem;
		const std::optional<FMonoAudio> Audio = Synthesize(Server.GetPort(), {.Text = Case.Text, .Speed = Case.Speed, .SampleRate = Case.SampleRate > 0 ? std::optional<int>(Case.SampleRate) : std::nullopt}, Problem);
		ASSERT_TRUE(Audio) << Problem;
		EXPECT_EQ(Audio->SampleRate, Case.SampleRate > 0 ? Case.SampleRate : 22050);
		EXPECT_GT(Audio->GetDurationSeconds(), 0.5);
		// Rules out audio of the right length that is silent or nearly so.
		EXPECT_GT(Loudness(Audio->Samples), 0.02);
		const std::string Transcription = Recognize(Server.GetPort(), *Audio);
		const size_t Heard = std::count_if(Case.Heard.begin(), Case.Heard.end(), [&Transcription](const std::string& Word)
			{
				return Transcription.find(Word) != std::string::npos;
			});
		// Doubling avoids rounding: of five words three must be heard, since 2 * 2 is less than 5.
		// An empty list passes with 0 >= 0.
		EXPECT_GE(Heard * 2, Case.Heard.size()) << "heard \"" << Transcription << "\"";
		if (Case.Speed)
		{
			ASSERT_TRUE(NormalPaceSeconds);
			// Twice the speed should halve the length; the factor leaves a margin, so 3 seconds
			// must shrink to less than 2.1.
			EXPECT_LT(Audio->GetDurationSeconds(), *NormalPaceSeconds * 0.7);
		}
		else if (!NormalPaceSeconds)
		{
			NormalPaceSeconds = Audio->GetDurationSeconds();
		}
	}
	std::string Problem;
	EXPECT_FALSE(Synthesize(Server.GetPort(), {.Text = "Hello.", .SpeakerId = 1}, Problem)) << "one voice is installed: spk_id 1 names none";
}

// One eSpeak NG program answers every text of a voice, a line each; texts with no phonemes, line
// breaks or the word that ends each answer must not leave a later text another's phonemes.
TEST(EspeakPhonemizer, EveryTextGetsItsOwnPhonemesWhateverCameBefore)
{
	// This one program answers the whole list, while a new one for each text gives the answer that
	// nothing earlier could have disturbed.
	FEspeakPhonemizer Phonemizer("en");
	ASSERT_TRUE(Phonemizer.Start()) << "Debian package espeak-ng";
	// "Hello world" stands first and last, so that an answer left over from a text in between
	// would show at the end.
	const char* Texts[] = {"Hello world", ",", "", "qxqxq", "one\ntwo, three", "( ) --", "Hello qxqxq world", "Hello world"};
	for (const char* Text : Texts)
	{
		FEspeakPhonemizer Alone("en");
		ASSERT_TRUE(Alone.Start());
		std::string Expected;
		std::string Phonemes;
		ASSERT_TRUE(Alone.Phonemize(Text, Expected)) << Text;
		// A text without phonemes must succeed with whatever the fresh program gives; it is not an
		// error.
		ASSERT_TRUE(Phonemizer.Phonemize(Text, Phonemes)) << Text;
		EXPECT_EQ(Phonemes, Expected) << Text;
	}
	std::string HelloWorld;
	ASSERT_TRUE(Phonemizer.Phonemize("Hello world", HelloWorld));
	EXPECT_FALSE(HelloWorld.empty());
	std::string Marked;
	ASSERT_TRUE(Phonemizer.Phonemize("Hello qxqxq world", Marked));
	// The ending word inside a text adds nothing to its phonemes and does not cut off what follows
	// it.
	EXPECT_EQ(Marked, HelloWorld);
}

TEST(VoiceModels, CheckTellsInstalledMissingPartialAndCorruptVoices)
{
	struct FCase
	{
		const char* Name;
		// A plain function pointer, so the lambdas below cannot capture anything. It gets the
		// folder of an intact voice and spoils it before the check.
		void (*Damage)(const fs::path& Folder);
		EVoiceModelState Expected;
		std::string_view Detail;
	};
	const FCase Cases[] = {
		{"intact", [](const fs::path&) {}, EVoiceModelState::Installed, ""},
		{"never fetched", [](const fs::path& Folder)
			{
				fs::remove_all(Folder);
			},
			EVoiceModelState::Missing, ""},
		{"model removed", [](const fs::path& Folder)
			{
				fs::remove(Folder / "model.onnx");
			},
			EVoiceModelState::Partial, "model.onnx is missing"},
		{"fetch cut short before its hash list", [](const fs::path& Folder)
			{
				// The three files are complete, yet without the list nothing can vouch for them,
				// so the voice counts as partial.
				fs::remove(Folder / "SHA256SUMS");
			},
			EVoiceModelState::Partial, "SHA256SUMS is missing"},
		{"model changed", [](const fs::path& Folder)
			{
				// As long as the original "model", so a comparison of sizes could not tell the two
				// apart.
				WriteFile(Folder / "model.onnx", "modem");
			},
			EVoiceModelState::Corrupt, "model.onnx does not match its SHA-256"},
		{"model truncated", [](const fs::path& Folder)
			{
				WriteFile(Folder / "model.onnx", "mod");
			},
			EVoiceModelState::Corrupt, "model.onnx does not match its SHA-256"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new folder for each case keeps one case's damage out of the next.
		FTemporaryFolder ModelDir;
		WriteVoiceFixture(GetVoiceFolder(ModelDir.Get(), "en_US-test-low"));
		Case.Damage(GetVoiceFolder(ModelDir.Get(), "en_US-test-low"));
		const FVoiceModelCheck Check = CheckVoiceModel(ModelDir.Get(), "en_US-test-low");
		EXPECT_EQ(Check.State, Case.Expected);
		EXPECT_EQ(Check.Detail, Case.Detail);
	}
}

TEST(VoiceModels, ABrokenVoiceStopsTheStartNamingItAndTheCommandThatFetchesIt)
{
	FTemporaryFolder ModelDir;
	WriteVoiceFixture(GetVoiceFolder(ModelDir.Get(), "en_US-test-low"));
	WriteFile(GetVoiceFolder(ModelDir.Get(), "en_US-test-low") / "tokens.txt", "tokenz");
	// Automatic must refuse as well: a voice that is there but broken does not lead to the classic
	// voices, unlike one that is absent.
	for (const EEngineFamily Engines : {EEngineFamily::Automatic, EEngineFamily::Neural})
	{
		FSpeechServerOptions Options = MakeTestOptions();
		Options.Engines = Engines;
		Options.ModelDir = ModelDir.Get();
		Options.TtsVoices = {"en_US-test-low"};
		FSpeechServer Server(Options);
		std::string Error;
		ASSERT_FALSE(Server.Start(Error));
		EXPECT_EQ(Error, "the voice en_US-test-low in " + GetVoiceFolder(ModelDir.Get(), "en_US-test-low").string()
							 + " is corrupt (tokens.txt does not match its SHA-256); fetch it again with `vocalith-server models fetch --model-dir " + ModelDir.Get().string() + " en_US-test-low`");
	}
}

TEST(VoiceModels, AVoiceFetchedOnceInstallsAgainWithoutTheNetwork)
{
	FTemporaryFolder First;
	std::string Error;
	ASSERT_TRUE(FetchVoiceModel(First.Get(), DefaultTtsVoice, Error)) << Error;
	EXPECT_EQ(CheckVoiceModel(First.Get(), DefaultTtsVoice).State, EVoiceModelState::Installed);
	// The hub client's cache holds the download; with the network forbidden it still installs.
	const FScopedVariable Offline("HF_HUB_OFFLINE", "1");
	FTemporaryFolder Second;
	ASSERT_TRUE(FetchVoiceModel(Second.Get(), DefaultTtsVoice, Error)) << Error;
	EXPECT_EQ(CheckVoiceModel(Second.Get(), DefaultTtsVoice).State, EVoiceModelState::Installed);
	// An unknown name is refused, not installed empty.
	EXPECT_FALSE(FetchVoiceModel(Second.Get(), "en_US-nobody-low", Error));
	// The refused fetch must not leave a partly filled folder behind, which would be reported as
	// partial instead of missing.
	EXPECT_EQ(CheckVoiceModel(Second.Get(), "en_US-nobody-low").State, EVoiceModelState::Missing);
}

TEST(SynthesisFallback, AutomaticSpeaksClassicWhenNoVoiceCanBeFetchedAndNeuralRefusesToStart)
{
	FTemporaryFolder ModelDir;
	FTemporaryFolder EmptyHubCache;
	// No network and an empty download cache: nothing can be fetched.
	const FScopedVariable Offline("HF_HUB_OFFLINE", "1");
	// Being offline is not enough: an earlier download in the usual cache could still be installed
	// from there.
	const FScopedVariable Cache("HF_HOME", EmptyHubCache.Get().string());
	FSpeechServerOptions Options = MakeTestOptions();
	Options.ModelDir = ModelDir.Get();
	Options.Engines = EEngineFamily::Automatic;
	{
		FSpeechServerUnderTest Server(Options);
		EXPECT_TRUE(Server.WaitForLogLine({"warning: no neural voice is installed in " + ModelDir.Get().string(), "synthesis speaks with the classic voices",
			"`vocalith-server models fetch --model-dir " + ModelDir.Get().string() + " en_US-ljspeech-medium`"}));
		EXPECT_TRUE(Server.WaitForLogLine({"synthesis speaks English (Flite) and Mandarin Chinese (eSpeak NG)"}));
		std::string Problem;
		// No rate is requested, so the answer shows the engine's own: 16000 Hz here, where the
		// neural voice would give 22050.
		const std::optional<FMonoAudio> Audio = Synthesize(Server.GetPort(), {.Text = "Please open the door."}, Problem);
		ASSERT_TRUE(Audio) << Problem;
		EXPECT_EQ(Audio->SampleRate, 16000) << "Flite's rate";
	}
	// The folder and the cache are still empty, so the engine family is the only thing that
	// differs from the start that succeeded above.
	Options.Engines = EEngineFamily::Neural;
	FSpeechServer Server(Options);
	std::string Error;
	EXPECT_FALSE(Server.Start(Error));
	EXPECT_NE(Error.find("the voice en_US-ljspeech-medium is not installed in " + ModelDir.Get().string() + " and could not be fetched"), std::string::npos) << Error;
	EXPECT_NE(Error.find("fetch it with `vocalith-server models fetch --model-dir " + ModelDir.Get().string() + " en_US-ljspeech-medium`, or start with --engines classic"), std::string::npos) << Error;
}
} // namespace VocalithServer::Testing
