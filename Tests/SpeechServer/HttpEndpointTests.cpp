#include "Base64.h"
#include "MonoAudio.h"
#include "SpeechTestSupport.h"
#include "WavCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace VocalithServer::Testing
{
namespace
{
using FKeys = std::vector<std::string>;

bool IsLowerHex(std::string_view Text, size_t Length)
{
	return Text.size() == Length && std::all_of(Text.begin(), Text.end(), [](char Character)
			   {
				   return (Character >= '0' && Character <= '9') || (Character >= 'a' && Character <= 'f');
			   });
}

TEST(HttpEndpoints, SuccessAnswersHaveTheEnvelopeAndResultKeysInOrder)
{
	const std::vector<int16_t> Speech = SynthesizeSpeech("hello world");
	struct FCase
	{
		std::string_view Path;
		std::string Body;
		std::string_view Description;
		FKeys ResultKeys;
	};
	const FCase Cases[] = {
		{"/paddlespeech/asr", MakeRecognitionBody(Speech, 16000), "success", {"transcription"}},
		{"/paddlespeech/tts", R"({"text":"Hello world.","spk_id":1,"speed":1.5,"volume":0.8,"sample_rate":8000,"save_path":"./tts.wav"})", "success.", {"lang", "spk_id", "speed", "volume", "sample_rate", "duration", "save_path", "audio"}},
		{"/paddlespeech/cls", MakeClassificationBody(Speech, 16000, 2), "success", {"topk", "results"}},
		{"/paddlespeech/text", R"({"text":"is it ready"})", "success", {"punc_text"}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Path));
		const FHttpReply Reply = PostJson(Case.Path, Case.Body);
		ASSERT_EQ(Reply.Status, 200u) << Reply.Error;
		EXPECT_EQ(Reply.GetHeader("Content-Type"), "application/json");
		const rapidjson::Document Answer = ParseOrFail(Reply.Body);
		EXPECT_EQ(KeysOf(Answer), (FKeys{"success", "code", "message", "requestId", "result"}));
		EXPECT_TRUE(FindMember(Answer, "success")->GetBool());
		EXPECT_EQ(FindMember(Answer, "code")->GetDouble(), 200);
		EXPECT_EQ(KeysOf(*FindMember(Answer, "message")), FKeys{"description"});
		EXPECT_EQ(StringOf(*FindMember(Answer, "message"), "description"), Case.Description);
		EXPECT_TRUE(IsLowerHex(StringOf(Answer, "requestId"), 32));
		EXPECT_EQ(KeysOf(*FindMember(Answer, "result")), Case.ResultKeys);
		EXPECT_TRUE(FSpeechServerUnderTest::GetShared().WaitForLogLine({std::string(Case.Path) + " 200", "requestId=" + StringOf(Answer, "requestId")}));
	}
}

TEST(HttpEndpoints, SynthesisAppliesRateSpeedAndVolume)
{
	struct FCase
	{
		std::string_view Body;
		int ExpectedRate;
	};
	const FCase Cases[] = {
		{R"({"text":"One two three four five."})", 16000},
		{R"({"text":"One two three four five.","sample_rate":8000})", 8000},
		{R"({"text":"One two three four five.","speed":2.0})", 16000},
		{R"({"text":"One two three four five.","volume":0.25})", 16000},
	};
	std::vector<double> Durations;
	std::vector<int> Peaks;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Body));
		const rapidjson::Document Answer = ParseOrFail(PostJson("/paddlespeech/tts", Case.Body).Body);
		const rapidjson::Value& Result = *FindMember(Answer, "result");
		std::vector<uint8_t> Wav;
		FMonoAudio Audio;
		std::string Error;
		ASSERT_TRUE(DecodeBase64(StringOf(Result, "audio"), Wav));
		ASSERT_TRUE(ReadWav(Wav, Audio, Error)) << Error;
		EXPECT_EQ(Audio.SampleRate, Case.ExpectedRate);
		EXPECT_EQ(FindMember(Result, "sample_rate")->GetDouble(), Case.ExpectedRate);
		EXPECT_NEAR(FindMember(Result, "duration")->GetDouble(), Audio.GetDurationSeconds(), 1e-6);
		Durations.push_back(Audio.GetDurationSeconds());
		const std::vector<int16_t> Samples = ToPcm16(Audio.Samples);
		Peaks.push_back(*std::max_element(Samples.begin(), Samples.end()));
	}
	EXPECT_NEAR(Durations[1], Durations[0], 0.01);
	EXPECT_LT(Durations[2], Durations[0] * 0.7);
	EXPECT_NEAR(Peaks[3], Peaks[0] * 0.25, Peaks[0] * 0.02);
}

std::string Base64Of(std::string_view Text)
{
	return EncodeBase64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
}

TEST(HttpEndpoints, RefusedRequestsAnswerWithCodeAndDescription)
{
	const std::string LongAudio = MakeRecognitionBody(std::vector<int16_t>(61 * 8000), 8000);
	const std::string NotWav = R"({"audio":")" + Base64Of("not a wave file at all") + R"(","audio_format":"wav","sample_rate":16000,"lang":"en_us"})";
	const std::string RawWithoutRate = R"({"audio":")" + Base64Of("abcd") + R"(","audio_format":"pcm","sample_rate":0,"lang":"en_us"})";
	const std::string BrokenWav = R"({"audio":")" + Base64Of(std::string_view("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0", 20)) + R"(","topk":1})";
	struct FCase
	{
		std::string_view Path;
		std::string Body;
		int ExpectedCode;
		std::string_view ExpectedDescription;
	};
	const FCase Cases[] = {
		{"/paddlespeech/tts", R"({"text":"a","speed":0})", 400, "invalid speed value, the value should be between 0 and 3."},
		{"/paddlespeech/tts", R"({"text":"a","speed":3.5})", 400, "invalid speed value, the value should be between 0 and 3."},
		{"/paddlespeech/tts", R"({"text":"a","volume":0})", 400, "invalid volume value, the value should be between 0 and 3."},
		{"/paddlespeech/tts", R"({"text":"a","sample_rate":22050})", 400, "invalid sample_rate value, the choice of value is 0, 8000, 16000."},
		{"/paddlespeech/tts", R"({"text":"a","save_path":"out.mp3"})", 400, "invalid save_path, saved audio formats support pcm and wav"},
		{"/paddlespeech/tts", R"({"text":"a","save_path":""})", 400, "invalid save_path, saved audio formats support pcm and wav"},
		{"/paddlespeech/tts", R"({"text":"  "})", 400, "invalid text, the text is empty."},
		{"/paddlespeech/tts", R"({"text":"a","spk_id":9})", 400, "invalid spk_id value, the choice of value is 0, 1, 2, 3."},
		{"/paddlespeech/tts", R"({"text":")" + std::string(5000, 'a') + R"("})", 400, "invalid text, longer than 4096 bytes."},
		{"/paddlespeech/asr", R"({"audio":"@@@@","audio_format":"wav","sample_rate":16000,"lang":"en_us"})", 400, "invalid audio, the Base64 text is malformed."},
		{"/paddlespeech/asr", NotWav, 400, "invalid audio, the data is not a WAV file; send \"audio_format\": \"pcm\" for raw 16-bit samples."},
		{"/paddlespeech/asr", RawWithoutRate, 400, "invalid sample_rate value, the value should be between 1000 and 384000."},
		{"/paddlespeech/asr", LongAudio, 400, "invalid audio, longer than 60 seconds."},
		{"/paddlespeech/cls", BrokenWav, 400, "invalid audio, the data has a chunk that claims more than the file holds."},
		{"/paddlespeech/cls", R"({"audio":"","topk":5})", 400, "invalid topk value, the value should be between 1 and 4."},
		{"/paddlespeech/text", R"({"text":""})", 400, "invalid text, the text is empty."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Path) + " " + Case.Body.substr(0, 80));
		const FHttpReply Reply = PostJson(Case.Path, Case.Body);
		ASSERT_EQ(Reply.Status, 200u) << Reply.Error;
		const rapidjson::Document Answer = ParseOrFail(Reply.Body);
		EXPECT_EQ(KeysOf(Answer), (FKeys{"success", "code", "message", "requestId"}));
		EXPECT_FALSE(FindMember(Answer, "success")->GetBool());
		EXPECT_EQ(FindMember(Answer, "code")->GetDouble(), Case.ExpectedCode);
		EXPECT_EQ(StringOf(*FindMember(Answer, "message"), "description"), Case.ExpectedDescription);
	}
}

TEST(HttpEndpoints, BodiesThatAreNotTheExpectedJsonGet422WithDetails)
{
	struct FCase
	{
		std::string_view Path;
		std::string_view Body;
		std::string_view ContentType;
		FKeys ExpectedLocation;
		std::string_view ExpectedType;
	};
	const FCase Cases[] = {
		{"/paddlespeech/asr", R"({"audio":"","audio_format":"wav","sample_rate":16000})", "application/json", {"body", "lang"}, "value_error.missing"},
		{"/paddlespeech/tts", R"({"text":"a","spk_id":"one"})", "application/json", {"body", "spk_id"}, "type_error.integer"},
		{"/paddlespeech/tts", R"({"text":7})", "application/json", {"body", "text"}, "type_error.str"},
		{"/paddlespeech/asr", R"({"audio":"","audio_format":"wav","sample_rate":16000,"lang":"en","punc":"yes"})", "application/json", {"body", "punc"}, "type_error.bool"},
		{"/paddlespeech/text", R"({"text":"a")", "application/json", {"body"}, "value_error.jsondecode"},
		// A lone surrogate decodes to bytes that are not UTF-8, which the answer would carry.
		{"/paddlespeech/text", R"({"text":"a\uDD54"})", "application/json", {"body"}, "value_error.jsondecode"},
		{"/paddlespeech/cls", R"(["audio"])", "application/json", {"body"}, "type_error.dict"},
		{"/paddlespeech/text", R"({"text":"a"})", "text/plain", {"body"}, "type_error.dict"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Path) + " " + std::string(Case.Body));
		const FHttpReply Reply = SendHttpRequest(FSpeechServerUnderTest::GetShared().GetPort(), "POST", Case.Path, Case.Body, {{"Content-Type", std::string(Case.ContentType)}});
		ASSERT_EQ(Reply.Status, 422u) << Reply.Error;
		const rapidjson::Document Answer = ParseOrFail(Reply.Body);
		ASSERT_TRUE(FindMember(Answer, "detail") != nullptr && FindMember(Answer, "detail")->IsArray());
		const rapidjson::Value& First = FindMember(Answer, "detail")->GetArray()[0];
		EXPECT_EQ(KeysOf(First), (FKeys{"loc", "msg", "type"}));
		FKeys Location;
		for (const rapidjson::Value& Part : FindMember(First, "loc")->GetArray())
		{
			Location.push_back(std::string(StringView(Part)));
		}
		EXPECT_EQ(Location, Case.ExpectedLocation);
		EXPECT_EQ(StringOf(First, "type"), Case.ExpectedType);
	}
}

TEST(HttpEndpoints, UnknownPathsAndMethodsAnswerLikeTheWebFramework)
{
	struct FCase
	{
		std::string_view Method;
		std::string_view Target;
		unsigned ExpectedStatus;
		std::string_view ExpectedBody;
	};
	const FCase Cases[] = {
		{"GET", "/paddlespeech/tts/streaming/samplerate", 200, R"({"sample_rate":16000})"},
		{"GET", "/paddlespeech/tts/streaming/samplerate?x=1", 200, R"({"sample_rate":16000})"},
		{"GET", "/paddlespeech/nothing", 404, R"({"detail":"Not Found"})"},
		{"GET", "/paddlespeech/asr/streaming", 404, R"({"detail":"Not Found"})"},
		{"GET", "/paddlespeech/asr", 405, R"({"detail":"Method Not Allowed"})"},
		{"PUT", "/paddlespeech/tts", 405, R"({"detail":"Method Not Allowed"})"},
		{"POST", "/paddlespeech/tts/streaming/samplerate", 405, R"({"detail":"Method Not Allowed"})"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Method) + " " + std::string(Case.Target));
		const FHttpReply Reply = SendHttpRequest(FSpeechServerUnderTest::GetShared().GetPort(), Case.Method, Case.Target, "");
		EXPECT_EQ(Reply.Status, Case.ExpectedStatus) << Reply.Error;
		EXPECT_EQ(Reply.Body, Case.ExpectedBody);
	}
}
} // namespace
} // namespace VocalithServer::Testing

namespace VocalithServer::Testing
{
namespace
{
std::filesystem::path MakeEmptyFolder(std::string_view Name)
{
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / (std::string(Name) + "-" + std::to_string(::getpid()));
	std::filesystem::remove_all(Folder);
	std::filesystem::create_directories(Folder);
	return Folder;
}

size_t CountFiles(const std::filesystem::path& Folder)
{
	return static_cast<size_t>(std::distance(std::filesystem::recursive_directory_iterator(Folder), std::filesystem::recursive_directory_iterator()));
}

TEST(SynthesisSaving, WritesOnlyInsideTheSaveFolderUnderTheFileNameAlone)
{
	const std::filesystem::path Root = MakeEmptyFolder("vocalith-save");
	const std::filesystem::path SaveFolder = Root / "saved";
	std::filesystem::create_directories(SaveFolder);
	FSpeechServerOptions Options = MakeTestOptions();
	Options.SaveFolder = SaveFolder;
	FSpeechServerUnderTest Saving(Options);
	struct FCase
	{
		std::string_view SavePath;
		std::string_view ExpectedName;
		bool bWav;
	};
	const FCase Cases[] = {
		{"./tts.wav", "tts.wav", true},
		{"../../escape.wav", "escape.wav", true},
		{"/etc/absolute.pcm", "absolute.pcm", false},
		{"C:\\\\temp\\\\windows.wav", "windows.wav", true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.SavePath));
		const std::string Body = R"({"text":"Saved speech.","save_path":")" + std::string(Case.SavePath) + R"("})";
		const rapidjson::Document Answer = ParseOrFail(SendHttpRequest(Saving.GetPort(), "POST", "/paddlespeech/tts", Body).Body);
		ASSERT_NE(FindMember(Answer, "result"), nullptr);
		EXPECT_EQ(StringOf(*FindMember(Answer, "result"), "save_path"), Case.ExpectedName);
		const std::filesystem::path Saved = SaveFolder / std::string(Case.ExpectedName);
		ASSERT_TRUE(std::filesystem::is_regular_file(Saved));
		std::vector<uint8_t> Bytes(std::filesystem::file_size(Saved));
		std::ifstream(Saved, std::ios::binary).read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
		EXPECT_EQ(LooksLikeWav(Bytes), Case.bWav);
	}
	// Nothing landed anywhere but in the save folder, and no temporary file was left behind.
	EXPECT_EQ(CountFiles(Root), 1 + std::size(Cases));

	// Without a save folder the server writes nothing and says so.
	const rapidjson::Document Answer = ParseOrFail(PostJson("/paddlespeech/tts", R"({"text":"Not saved.","save_path":"./tts.wav"})").Body);
	EXPECT_TRUE(FindMember(*FindMember(Answer, "result"), "save_path")->IsNull());
	std::filesystem::remove_all(Root);
}
} // namespace
} // namespace VocalithServer::Testing
