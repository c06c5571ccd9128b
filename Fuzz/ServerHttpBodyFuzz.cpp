// The server's JSON endpoints, fed request bodies without any transport. Recognition and
// synthesis engines are stand-ins, so that every input takes microseconds; the punctuation and
// classification engines are the server's own. The first byte picks the endpoint.
#include "FeatureSoundClassifier.h"
#include "JsonDocument.h"
#include "RulePunctuator.h"
#include "SpeechApi.h"

#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using namespace VocalithServer;

class FToneSynthesizer final : public ISpeechSynthesizer
{
public:
	const std::vector<FVoiceInfo>& GetVoices() const override
	{
		return Voices;
	}

	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) override
	{
		if (FindVoice(Settings.SpeakerId) == nullptr)
		{
			return ESynthesisResult::Failed;
		}
		// A few samples per character, in two pieces, as an engine delivers sentence by sentence.
		std::vector<int16_t> Samples(Text.size() * 8);
		for (size_t Index = 0; Index < Samples.size(); ++Index)
		{
			Samples[Index] = static_cast<int16_t>((Index % 64) * 512 - 16384);
		}
		const std::span<const int16_t> All(Samples);
		const bool bAll = OnAudio(All.first(All.size() / 2)) && OnAudio(All.subspan(All.size() / 2));
		return bAll ? ESynthesisResult::Finished : ESynthesisResult::Stopped;
	}

private:
	std::vector<FVoiceInfo> Voices = {{0, "low", 16000}, {3, "high", 22050}};
};

class FCountingRecognizer final : public ISpeechRecognizer
{
public:
	int GetSampleRate() const override
	{
		return 16000;
	}

	void OpenStream(FStreamHandler OnStream) override
	{
		OnStream(nullptr);
	}

	void Recognize(std::vector<int16_t> Samples, FTextHandler OnText) override
	{
		if (Samples.empty())
		{
			OnText({});
			return;
		}
		OnText({"heard " + std::to_string(Samples.size()) + " samples is that right"});
	}
};

struct FFuzzedServer
{
	FFuzzedServer()
	{
		char Template[] = "/tmp/vocalith-fuzz-save-XXXXXX";
		if (mkdtemp(Template) == nullptr)
		{
			std::abort();
		}
		SaveFolder = Template;
		Options.SaveFolder = SaveFolder;
		Engines.Synthesizer = std::make_unique<FToneSynthesizer>();
		Engines.Recognizer = std::make_unique<FCountingRecognizer>();
		Engines.Classifier = MakeFeatureSoundClassifier();
		Engines.Punctuator = MakeRulePunctuator();
	}

	~FFuzzedServer()
	{
		std::error_code Ignored;
		fs::remove_all(SaveFolder, Ignored);
	}

	fs::path SaveFolder;
	FSpeechServerOptions Options;
	FSpeechEngines Engines;
	FSpeechApi Api{Engines, Options};
};

FFuzzedServer& GetServer()
{
	static FFuzzedServer Server;
	return Server;
}

void CheckAnswer(const FApiAnswer& Answer)
{
	rapidjson::Document Body;
	std::string Error;
	if (!VocalithWire::ParseJson(Answer.Body, Body, Error) || !Body.IsObject() || (Answer.HttpStatus != 200 && Answer.HttpStatus != 422))
	{
		std::abort();
	}
}

// A save only ever leaves whole files directly in the save folder; they are removed for the next input.
void CheckAndEmptySaveFolder(const fs::path& Folder)
{
	std::vector<fs::path> Entries;
	for (const fs::directory_entry& Entry : fs::directory_iterator(Folder))
	{
		// Requested names end in "wav" or "pcm"; ".part" is the ending of a save's temporary file.
		if (!Entry.is_regular_file() || Entry.is_symlink() || Entry.path().filename().string().ends_with(".part"))
		{
			std::abort();
		}
		Entries.push_back(Entry.path());
	}
	for (const fs::path& Entry : Entries)
	{
		fs::remove(Entry);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	FFuzzedServer& Server = GetServer();
	const std::string_view Body(reinterpret_cast<const char*>(Data) + 1, Size - 1);
	const std::string RequestId = "fuzz";
	switch (Data[0] % 5)
	{
		case 0:
		{
			int Answers = 0;
			Server.Api.Recognize(RequestId, Body, [&Answers](FApiAnswer Answer)
				{
					CheckAnswer(Answer);
					++Answers;
				});
			if (Answers != 1)
			{
				std::abort();
			}
			break;
		}
		case 1:
			CheckAnswer(Server.Api.Synthesize(RequestId, Body));
			CheckAndEmptySaveFolder(Server.SaveFolder);
			break;
		case 2:
			CheckAnswer(Server.Api.Classify(RequestId, Body));
			break;
		case 3:
			CheckAnswer(Server.Api.Punctuate(RequestId, Body));
			break;
		default:
		{
			FSynthesisStreamRequest Request;
			if (const std::optional<FApiAnswer> Refusal = Server.Api.ReadSynthesisStream(RequestId, Body, Request))
			{
				CheckAnswer(*Refusal);
			}
			break;
		}
	}
	return 0;
}
