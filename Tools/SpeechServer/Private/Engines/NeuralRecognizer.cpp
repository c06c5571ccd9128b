#include "NeuralRecognizer.h"

#include "SpeechActivity.h"
#include "TranscriptRepetition.h"

#include <boost/asio/post.hpp>

#include <opencc/opencc.h>
#include <sherpa-onnx/c-api/c-api.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace VocalithServer
{
namespace
{
constexpr int WhisperSampleRate = 16000;
// Log-mel frames the encoder hears for a second of audio.
constexpr double WhisperFramesPerSecond = 100.0;
// Whisper hears at most 30 s at once; longer audio is decoded in pieces a little shorter.
constexpr double WhisperPieceSeconds = 28.0;
constexpr auto WhisperTurnPoll = std::chrono::milliseconds(50);
// A stream decodes its open utterance again after this much new audio, for partial text.
constexpr double PartialEverySeconds = 0.5;
// New audio a partial waits for, as a multiple of the time the last partial took to decode.
constexpr double PartialCostShare = 1.5;
// A stream's utterance ends at a pause this long, or at WhisperPieceSeconds.
constexpr double UtterancePauseSeconds = 0.6;

// Whisper's tokens for a second of speech at most (fast English is about 5, Mandarin about 8), and
// for a short clip; beyond them a decoding only repeats itself.
constexpr double WhisperTokensPerSecond = 12.0;
constexpr size_t WhisperLeastTokens = 8;

/** Text less a last character whose bytes were cut short, as a text cut between tokens may be. */
std::string DropIncompleteUtf8(std::string Text)
{
	size_t Lead = Text.size();
	while (Lead > 0 && Text.size() - Lead < 4 && (static_cast<unsigned char>(Text[Lead - 1]) & 0xC0) == 0x80)
	{
		--Lead;
	}
	if (Lead == 0)
	{
		return Text;
	}
	const unsigned char First = static_cast<unsigned char>(Text[Lead - 1]);
	const size_t Length = First >= 0xF0 ? 4 : First >= 0xE0 ? 3
	                                      : First >= 0xC0   ? 2
	                                                        : 1;
	if (Text.size() - (Lead - 1) < Length)
	{
		Text.resize(Lead - 1);
	}
	return Text;
}

std::string TrimSpaces(std::string Text)
{
	const size_t Begin = Text.find_first_not_of(' ');
	const size_t End = Text.find_last_not_of(' ');
	return Begin == std::string::npos ? std::string() : Text.substr(Begin, End - Begin + 1);
}

/** Joins two texts with a space, unless either is empty or they meet in Chinese, which has none. */
std::string JoinTexts(const std::string& First, const std::string& Second)
{
	if (First.empty() || Second.empty())
	{
		return First + Second;
	}
	const auto IsWide = [](unsigned char Byte)
	{
		return Byte >= 0xE0;
	};
	const bool bNoSpace = IsWide(static_cast<unsigned char>(Second.front())) && First.size() >= 3 && IsWide(static_cast<unsigned char>(First[First.size() - 3]));
	return bNoSpace ? First + Second : First + " " + Second;
}

/** One Whisper model in memory, shared by all recognitions; decodings take turns on it. */
class FWhisperModel
{
public:
	static std::shared_ptr<FWhisperModel> Load(const FNeuralRecognizerSettings& Settings, std::string& OutError)
	{
		for (const char* File : {"encoder.onnx", "decoder.onnx", "tokens.txt"})
		{
			if (!std::filesystem::is_regular_file(Settings.ModelFolder / File))
			{
				OutError = "the recognition model in " + Settings.ModelFolder.string() + " has no " + File;
				return nullptr;
			}
		}
		const std::string Encoder = (Settings.ModelFolder / "encoder.onnx").string();
		const std::string Decoder = (Settings.ModelFolder / "decoder.onnx").string();
		const std::string Tokens = (Settings.ModelFolder / "tokens.txt").string();
		SherpaOnnxOfflineRecognizerConfig Config;
		std::memset(&Config, 0, sizeof(Config));
		Config.feat_config.sample_rate = WhisperSampleRate;
		Config.feat_config.feature_dim = 80;
		Config.model_config.whisper.encoder = Encoder.c_str();
		Config.model_config.whisper.decoder = Decoder.c_str();
		Config.model_config.whisper.language = "";
		Config.model_config.whisper.task = "transcribe";
		Config.model_config.whisper.tail_paddings = std::max(1, static_cast<int>(Settings.TailPaddingSeconds * WhisperFramesPerSecond));
		Config.model_config.tokens = Tokens.c_str();
		Config.model_config.num_threads = std::max(1, Settings.Threads);
		Config.model_config.provider = "cpu";
		Config.decoding_method = "greedy_search";
		const SherpaOnnxOfflineRecognizer* Recognizer = SherpaOnnxCreateOfflineRecognizer(&Config);
		if (Recognizer == nullptr)
		{
			OutError = "the recognition model in " + Settings.ModelFolder.string() + " could not be loaded";
			return nullptr;
		}
		return std::shared_ptr<FWhisperModel>(new FWhisperModel(Recognizer));
	}

	~FWhisperModel()
	{
		SherpaOnnxDestroyOfflineRecognizer(Recognizer);
		if (Simplifier != reinterpret_cast<opencc_t>(-1))
		{
			opencc_close(Simplifier);
		}
	}

	FWhisperModel(const FWhisperModel&) = delete;
	FWhisperModel& operator=(const FWhisperModel&) = delete;

	/**
	 * The text of Samples, waiting for the model until Deadline; none when that passed. Work, when
	 * given, begins with the model's turn; cancelled, nothing more of it is decoded and there is no text.
	 */
	std::optional<std::string> Recognize(std::span<const int16_t> Samples, const std::string& Language, std::chrono::steady_clock::time_point Deadline, FRequestWork* Work = nullptr)
	{
		if (Work != nullptr && Work->IsCancelled())
		{
			return std::nullopt;
		}
		if (!HasSpeech(Samples, WhisperSampleRate))
		{
			return std::string();
		}
		// Waited for in short steps, so that a request whose client has gone leaves the line soon.
		std::unique_lock Lock(Turn, std::defer_lock);
		while (!Lock.try_lock_until(std::min(Deadline, std::chrono::steady_clock::now() + WhisperTurnPoll)))
		{
			if (std::chrono::steady_clock::now() >= Deadline || (Work != nullptr && Work->IsCancelled()))
			{
				return std::nullopt;
			}
		}
		if (Work != nullptr)
		{
			Work->Begin();
		}
		std::string Text;
		const size_t PieceSamples = static_cast<size_t>(WhisperPieceSeconds * WhisperSampleRate);
		for (size_t Begin = 0; Begin < Samples.size(); Begin += PieceSamples)
		{
			if (Work != nullptr && Work->IsCancelled())
			{
				return std::nullopt;
			}
			Text = JoinTexts(Text, DecodePiece(Samples.subspan(Begin, std::min(PieceSamples, Samples.size() - Begin)), Language));
		}
		return Text;
	}

	/** As Recognize, waiting as long as it takes. */
	std::string Recognize(std::span<const int16_t> Samples, const std::string& Language)
	{
		return Recognize(Samples, Language, std::chrono::steady_clock::time_point::max()).value_or(std::string());
	}

private:
	explicit FWhisperModel(const SherpaOnnxOfflineRecognizer* InRecognizer)
		: Recognizer(InRecognizer), Simplifier(opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP))
	{
	}

	// Whisper writes Chinese mostly in traditional characters; a zh_cn client wants simplified ones.
	std::string Simplify(const std::string& Text) const
	{
		if (Simplifier == reinterpret_cast<opencc_t>(-1) || Text.empty())
		{
			return Text;
		}
		char* Converted = opencc_convert_utf8(Simplifier, Text.c_str(), Text.size());
		if (Converted == nullptr)
		{
			return Text;
		}
		std::string Simplified(Converted);
		opencc_convert_utf8_free(Converted);
		return Simplified;
	}

	// The decoding's text up to where it fell into a loop, and no longer than the audio could hold.
	static std::string KeepUntilRepetition(const SherpaOnnxOfflineRecognizerResult& Result, size_t SampleCount)
	{
		if (Result.tokens_arr == nullptr || Result.count <= 0)
		{
			return Result.text != nullptr ? Result.text : "";
		}
		std::vector<std::string_view> Tokens(Result.tokens_arr, Result.tokens_arr + Result.count);
		const size_t MostTokens = WhisperLeastTokens + static_cast<size_t>(WhisperTokensPerSecond * SampleCount / WhisperSampleRate);
		Tokens.resize(std::min({Tokens.size(), CountTokensBeforeRepetition(Tokens), MostTokens}));
		std::string Text;
		for (std::string_view Token : Tokens)
		{
			Text += Token;
		}
		return DropIncompleteUtf8(std::move(Text));
	}

	std::string DecodePiece(std::span<const int16_t> Samples, const std::string& Language) const
	{
		if (!HasSpeech(Samples, WhisperSampleRate))
		{
			return std::string();
		}
		std::vector<float> Wave(Samples.size());
		std::transform(Samples.begin(), Samples.end(), Wave.begin(), [](int16_t Sample)
			{
				return static_cast<float>(Sample) / 32768.0f;
			});
		const SherpaOnnxOfflineStream* Stream = SherpaOnnxCreateOfflineStream(Recognizer);
		if (!Language.empty())
		{
			SherpaOnnxOfflineStreamSetOption(Stream, "language", Language.c_str());
		}
		SherpaOnnxAcceptWaveformOffline(Stream, WhisperSampleRate, Wave.data(), static_cast<int32_t>(Wave.size()));
		SherpaOnnxDecodeOfflineStream(Recognizer, Stream);
		const SherpaOnnxOfflineRecognizerResult* Result = SherpaOnnxGetOfflineStreamResult(Stream);
		std::string Text = Result != nullptr ? TrimSpaces(KeepUntilRepetition(*Result, Samples.size())) : std::string();
		const bool bChinese = Language == "zh" || (Result != nullptr && Result->lang != nullptr && std::string_view(Result->lang) == "zh");
		if (bChinese)
		{
			Text = Simplify(Text);
		}
		SherpaOnnxDestroyOfflineRecognizerResult(Result);
		SherpaOnnxDestroyOfflineStream(Stream);
		return Text;
	}

	const SherpaOnnxOfflineRecognizer* Recognizer;
	// Used under Turn only: a converter is not to be shared by threads at once.
	opencc_t Simplifier;
	std::timed_mutex Turn;
};

/** Real-time recognition over the shared model: utterances cut at pauses, the open one decoded again for partials. */
class FWhisperStream final : public IRecognitionStream
{
public:
	explicit FWhisperStream(std::shared_ptr<FWhisperModel> InModel)
		: Model(std::move(InModel)), Pauses(WhisperSampleRate, UtterancePauseSeconds)
	{
	}

	void AcceptAudio(std::span<const int16_t> Samples) override
	{
		Open.insert(Open.end(), Samples.begin(), Samples.end());
		const bool bPause = Pauses.Accept(Samples);
		if (bPause || Open.size() >= WhisperPieceSeconds * WhisperSampleRate)
		{
			Closed = JoinTexts(Closed, Model->Recognize(Open, Language));
			Open.clear();
			OpenText.clear();
			DecodedSamples = 0;
			Pauses.Reset();
		}
	}

	std::string GetPartialText() override
	{
		// A partial waits for more new audio than its decoding took, so that a stream whose cores
		// are slow still keeps up with the player, with partials further apart.
		const double Gap = std::max(PartialEverySeconds, PartialCostShare * LastPartialSeconds);
		if (Open.size() >= DecodedSamples + Gap * WhisperSampleRate)
		{
			const auto Started = std::chrono::steady_clock::now();
			OpenText = Model->Recognize(Open, Language);
			DecodedSamples = Open.size();
			LastPartialSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
		}
		return JoinTexts(Closed, OpenText);
	}

	std::string Finish() override
	{
		// Decoding is deterministic: audio the last partial covered whole needs no second decoding.
		const bool bDecoded = !Open.empty() && DecodedSamples == Open.size();
		std::string Text = JoinTexts(Closed, bDecoded ? OpenText : Model->Recognize(Open, Language));
		Open.clear();
		OpenText.clear();
		Closed.clear();
		DecodedSamples = 0;
		Pauses.Reset();
		return Text;
	}

private:
	std::shared_ptr<FWhisperModel> Model;
	FPauseDetector Pauses;
	// A stream's messages name no language, so the model tells it.
	std::string Language;
	std::vector<int16_t> Open;
	std::string OpenText;
	std::string Closed;
	size_t DecodedSamples = 0;
	double LastPartialSeconds = 0.0;
};

class FNeuralRecognizer final : public ISpeechRecognizer
{
public:
	FNeuralRecognizer(std::shared_ptr<FWhisperModel> InModel, const FNeuralRecognizerSettings& InSettings, boost::asio::any_io_executor InWorkers, boost::asio::any_io_executor InRequestWorkers)
		: Model(std::move(InModel)), Settings(InSettings), Workers(std::move(InWorkers)), RequestWorkers(std::move(InRequestWorkers))
	{
	}

	int GetSampleRate() const override { return WhisperSampleRate; }

	void OpenStream(FStreamHandler OnStream) override
	{
		boost::asio::post(Workers, [Model = Model, OnStream = std::move(OnStream)]
			{
				OnStream(std::make_unique<FWhisperStream>(Model));
			});
	}

	void Recognize(std::vector<int16_t> Samples, FTextHandler OnText) override
	{
		RecognizeInLanguage(std::move(Samples), std::string_view(), std::move(OnText), nullptr);
	}

	void RecognizeInLanguage(std::vector<int16_t> Samples, std::string_view RequestLanguage, FTextHandler OnText, std::shared_ptr<FRequestWork> Work) override
	{
		const auto Deadline = std::chrono::steady_clock::now() + Settings.RequestWaitLimit;
		boost::asio::post(RequestWorkers, [Model = Model, Samples = std::move(Samples), Language = GetWhisperLanguage(RequestLanguage), Deadline, OnText = std::move(OnText), Work = std::move(Work)]
			{
				FRecognitionResult Result;
				Result.Text = Model->Recognize(Samples, Language, Deadline, Work.get());
				Result.bBusy = !Result.Text && !IsCancelled(Work);
				OnText(std::move(Result));
			});
	}

private:
	std::shared_ptr<FWhisperModel> Model;
	FNeuralRecognizerSettings Settings;
	boost::asio::any_io_executor Workers;
	boost::asio::any_io_executor RequestWorkers;
};
} // namespace

std::string GetWhisperLanguage(std::string_view RequestLanguage)
{
	std::string Lower(RequestLanguage);
	std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char Char)
		{
			return static_cast<char>(std::tolower(Char));
		});
	if (Lower.starts_with("zh"))
	{
		return "zh";
	}
	if (Lower.starts_with("en"))
	{
		return "en";
	}
	return std::string();
}

std::unique_ptr<ISpeechRecognizer> MakeNeuralRecognizer(const FNeuralRecognizerSettings& Settings, boost::asio::any_io_executor Workers, boost::asio::any_io_executor RequestWorkers, std::string& OutError)
{
	std::shared_ptr<FWhisperModel> Model = FWhisperModel::Load(Settings, OutError);
	if (!Model)
	{
		return nullptr;
	}
	return std::make_unique<FNeuralRecognizer>(std::move(Model), Settings, std::move(Workers), std::move(RequestWorkers));
}
} // namespace VocalithServer
