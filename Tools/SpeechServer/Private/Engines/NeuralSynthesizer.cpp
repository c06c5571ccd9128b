#include "NeuralSynthesizer.h"

#include "EspeakMandarinVoice.h"
#include "EspeakPhonemizer.h"
#include "JsonDocument.h"
#include "ScriptRuns.h"
#include "SpeechChunks.h"

#include <sherpa-onnx/c-api/c-api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace VocalithServer
{
namespace
{
// Words of a text's first piece: about half a second of speech, ready in about a tenth of that.
constexpr size_t FirstPieceWords = 3;
// Spoken once as a voice loads.
constexpr std::string_view WarmUpText = "Hello there.";
// Two threads a synthesis: the first piece comes sooner, and a worker per core still fits.
constexpr int NeuralSynthesisThreads = 2;

/** The settings of a voice that its .onnx.json gives and the runtime does not read. */
struct FPiperSettings
{
	std::string EspeakVoice;
	float NoiseScale = 0.667f;
	float NoiseScaleW = 0.8f;
	float LengthScale = 1.0f;
};

bool ReadPiperSettings(const std::filesystem::path& Path, FPiperSettings& OutSettings, std::string& OutError)
{
	std::ifstream File(Path);
	std::stringstream Text;
	Text << File.rdbuf();
	rapidjson::Document Document;
	if (!File || !VocalithWire::ParseJson(Text.str(), Document, OutError))
	{
		OutError = Path.string() + " cannot be read: " + OutError;
		return false;
	}
	const rapidjson::Value* Espeak = VocalithWire::FindMember(Document, "espeak");
	const rapidjson::Value* Voice = Espeak != nullptr ? VocalithWire::FindMember(*Espeak, "voice") : nullptr;
	if (Voice == nullptr || !Voice->IsString())
	{
		OutError = Path.string() + " names no eSpeak NG voice (espeak.voice)";
		return false;
	}
	// A voice learnt the phonemes of the eSpeak NG voice it names, even a US English voice that
	// names the British "en": given en-us phonemes instead, it mangles the vowels and flaps it never
	// heard ("hospital" is heard as "heart scale", "dog" as "dark").
	OutSettings.EspeakVoice = std::string(VocalithWire::StringView(*Voice));
	if (const rapidjson::Value* Inference = VocalithWire::FindMember(Document, "inference"))
	{
		const auto ReadScale = [Inference](const char* Key, float& OutValue)
		{
			const rapidjson::Value* Value = VocalithWire::FindMember(*Inference, Key);
			if (Value != nullptr && Value->IsNumber())
			{
				OutValue = static_cast<float>(Value->GetDouble());
			}
		};
		ReadScale("noise_scale", OutSettings.NoiseScale);
		ReadScale("noise_w", OutSettings.NoiseScaleW);
		ReadScale("length_scale", OutSettings.LengthScale);
	}
	return true;
}

/** UTF-8 to code points; the phonemizer's output is valid UTF-8. */
std::vector<int32_t> DecodeCodePoints(std::string_view Text)
{
	std::vector<int32_t> CodePoints;
	for (size_t Index = 0; Index < Text.size();)
	{
		const unsigned char Lead = static_cast<unsigned char>(Text[Index]);
		const size_t Length = Lead < 0x80 ? 1 : (Lead >> 5) == 6 ? 2
		                                    : (Lead >> 4) == 14  ? 3
		                                                         : 4;
		int32_t CodePoint = Length == 1 ? Lead : Lead & (0x7f >> Length);
		for (size_t Follower = 1; Follower < Length && Index + Follower < Text.size(); ++Follower)
		{
			CodePoint = (CodePoint << 6) | (static_cast<unsigned char>(Text[Index + Follower]) & 0x3f);
		}
		CodePoints.push_back(CodePoint);
		Index += Length;
	}
	return CodePoints;
}

class FPiperVoice
{
public:
	FPiperVoice(const FPiperVoice&) = delete;
	FPiperVoice& operator=(const FPiperVoice&) = delete;
	~FPiperVoice()
	{
		if (Engine != nullptr)
		{
			SherpaOnnxDestroyOfflineTts(Engine);
		}
	}

	static std::unique_ptr<FPiperVoice> Load(const std::filesystem::path& Folder, std::string& OutError)
	{
		std::unique_ptr<FPiperVoice> Voice(new FPiperVoice());
		if (!ReadPiperSettings(Folder / "voice.json", Voice->Settings, OutError))
		{
			return nullptr;
		}
		Voice->Phonemizer = std::make_unique<FEspeakPhonemizer>(Voice->Settings.EspeakVoice);
		if (!Voice->Phonemizer->Start())
		{
			OutError = "eSpeak NG's program, which turns text into the voices' phonemes, is missing (Debian package espeak-ng)";
			return nullptr;
		}
		const std::string ModelPath = (Folder / "model.onnx").string();
		const std::string TokensPath = (Folder / "tokens.txt").string();
		SherpaOnnxOfflineTtsConfig Config;
		std::memset(&Config, 0, sizeof(Config));
		Config.model.vits.model = ModelPath.c_str();
		Config.model.vits.tokens = TokensPath.c_str();
		Config.model.vits.noise_scale = Voice->Settings.NoiseScale;
		Config.model.vits.noise_scale_w = Voice->Settings.NoiseScaleW;
		Config.model.vits.length_scale = Voice->Settings.LengthScale;
		Config.model.num_threads = NeuralSynthesisThreads;
		Config.model.provider = "cpu";
		Config.max_num_sentences = 1;
		Voice->Engine = SherpaOnnxCreateOfflineTts(&Config);
		if (Voice->Engine == nullptr)
		{
			OutError = "the voice in " + Folder.string() + " could not be loaded (its model.onnx or tokens.txt is not a Piper voice's)";
			return nullptr;
		}
		Voice->SampleRate = SherpaOnnxOfflineTtsSampleRate(Voice->Engine);
		// The runtime sets itself up on its first run (memory, kernels); a text spoken now spares
		// the first request that wait.
		const ESynthesisResult WarmUp = Voice->Speak(WarmUpText, 1.0, [](std::span<const int16_t>)
			{
				return true;
			});
		if (WarmUp != ESynthesisResult::Finished)
		{
			OutError = "the voice in " + Folder.string() + " loaded but could not speak";
			return nullptr;
		}
		return Voice;
	}

	int GetSampleRate() const { return SampleRate; }

	ESynthesisResult Speak(std::string_view Text, double Speed, const FAudioPieceSink& OnAudio)
	{
		const std::lock_guard<std::mutex> Lock(Mutex);
		for (const FSpeechChunk& Chunk : SplitSpeechChunks(Text, FirstPieceWords))
		{
			std::string Phonemes;
			if (!Phonemizer->Phonemize(Chunk.Text, Phonemes))
			{
				return ESynthesisResult::Failed;
			}
			if (Phonemes.empty())
			{
				continue;
			}
			if (Chunk.Ending != 0)
			{
				Phonemes += Chunk.Ending;
			}
			const ESynthesisResult Result = Generate(Phonemes, Speed, OnAudio);
			if (Result != ESynthesisResult::Finished)
			{
				return Result;
			}
		}
		return ESynthesisResult::Finished;
	}

private:
	FPiperVoice() = default;

	ESynthesisResult Generate(std::string_view Phonemes, double Speed, const FAudioPieceSink& OnAudio)
	{
		const std::vector<int32_t> CodePoints = DecodeCodePoints(Phonemes);
		const int32_t Length = static_cast<int32_t>(CodePoints.size());
		SherpaOnnxGenerationConfig Generation;
		std::memset(&Generation, 0, sizeof(Generation));
		Generation.speed = static_cast<float>(Speed);
		Generation.silence_scale = 0.2f;
		Generation.phoneme_codepoints = CodePoints.data();
		Generation.phoneme_codepoints_lens = &Length;
		Generation.phoneme_codepoints_num_sentences = 1;
		const SherpaOnnxGeneratedAudio* Audio = SherpaOnnxOfflineTtsGenerateWithConfig(Engine, "", &Generation, nullptr, nullptr);
		if (Audio == nullptr)
		{
			return ESynthesisResult::Failed;
		}
		Samples.resize(static_cast<size_t>(std::max(Audio->n, 0)));
		for (size_t Index = 0; Index < Samples.size(); ++Index)
		{
			Samples[Index] = static_cast<int16_t>(std::lround(std::clamp(Audio->samples[Index], -1.0f, 1.0f) * 32767.0f));
		}
		SherpaOnnxDestroyOfflineTtsGeneratedAudio(Audio);
		return Samples.empty() || OnAudio(Samples) ? ESynthesisResult::Finished : ESynthesisResult::Stopped;
	}

	FPiperSettings Settings;
	std::unique_ptr<FEspeakPhonemizer> Phonemizer;
	const SherpaOnnxOfflineTts* Engine = nullptr;
	int SampleRate = 0;
	std::mutex Mutex;
	std::vector<int16_t> Samples;
};

class FNeuralSynthesizer final : public ISpeechSynthesizer
{
public:
	bool Load(const std::vector<std::filesystem::path>& VoiceFolders, std::string& OutError)
	{
		if (!Mandarin.IsLoaded())
		{
			OutError = "eSpeak NG's Mandarin voice could not be loaded (Debian package espeak-ng-data)";
			return false;
		}
		for (const std::filesystem::path& Folder : VoiceFolders)
		{
			std::unique_ptr<FPiperVoice> Voice = FPiperVoice::Load(Folder, OutError);
			if (!Voice)
			{
				return false;
			}
			Table.push_back(FVoiceInfo{static_cast<int>(Table.size()), Folder.filename().string(), Voice->GetSampleRate()});
			Voices.push_back(std::move(Voice));
		}
		return !Voices.empty();
	}

	const std::vector<FVoiceInfo>& GetVoices() const override { return Table; }

	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) override
	{
		const FVoiceInfo* Info = FindVoice(Settings.SpeakerId);
		if (Info == nullptr || Settings.Speed <= 0.0)
		{
			return ESynthesisResult::Failed;
		}
		FPiperVoice& Voice = *Voices[static_cast<size_t>(Info->SpeakerId)];
		for (const FScriptRun& Run : SplitScriptRuns(Text))
		{
			const ESynthesisResult Result = Run.Script == EScript::Han ? Mandarin.Speak(Run.Text, Settings.Speed, Info->SampleRate, OnAudio) : Voice.Speak(Run.Text, Settings.Speed, OnAudio);
			if (Result != ESynthesisResult::Finished)
			{
				return Result;
			}
		}
		return ESynthesisResult::Finished;
	}

private:
	std::vector<std::unique_ptr<FPiperVoice>> Voices;
	std::vector<FVoiceInfo> Table;
	FEspeakMandarinVoice Mandarin;
};
} // namespace

std::unique_ptr<ISpeechSynthesizer> MakeNeuralSynthesizer(const std::vector<std::filesystem::path>& VoiceFolders, std::string& OutError)
{
	auto Synthesizer = std::make_unique<FNeuralSynthesizer>();
	if (!Synthesizer->Load(VoiceFolders, OutError))
	{
		return nullptr;
	}
	return Synthesizer;
}
} // namespace VocalithServer
