// Each class of failure gives its exit status and one sentence on standard error that says what to do.

#include "HttpScript.h"
#include "JsonShapes.h"
#include "TestServer.h"
#include "VocalithRun.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace VocalithTest;

namespace
{
struct FFailureCase
{
	const char* Name;
	/** Scripts the test server; null for cases that need no server. */
	std::function<void(FTestServer&)> Script;
	/** The command after --url; "{wav}" stands for a readable WAV file. */
	std::vector<std::string> Command;
	int ExpectedExit;
	const char* ExpectedMessagePart;
};

const FFailureCase FailureCases[] = {
    {"EnvelopeReportsFailure", [](FTestServer& Server)
     {
	     Server.OnHttp("POST", "/paddlespeech/asr", HttpScript::ReplyJson(200, JsonShapes::Failure(509)));
     },
     {"recognize", "{wav}"},
     1,
     "failure 509 (Unknown error occurred.)"},
    {"HttpStatusNot200", [](FTestServer& Server)
     {
	     Server.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(404, JsonShapes::Detail("Not Found")));
     },
     {"punctuate", "hello there"},
     1,
     "answered with an HTTP error"},
    {"AnswerNotJson", [](FTestServer& Server)
     {
	     Server.OnHttp("POST", "/paddlespeech/cls", HttpScript::Reply(200, "Internal Server Error"));
     },
     {"classify", "{wav}"},
     1,
     "could not be read"},
    {"StreamingStatusNot200", [](FTestServer& Server)
     {
	     Server.OnHttp("POST", "/paddlespeech/tts/streaming", HttpScript::Reply(500, "Internal Server Error"));
     },
     {"stream-synthesize", "Hello.", "--out", "{out}"},
     1,
     "HTTP"},
    {"NoAnswerInTime", [](FTestServer& Server)
     {
	     Server.OnHttp("POST", "/paddlespeech/tts", HttpScript::Stall());
     },
     {"synthesize", "Hello.", "--out", "{out}"},
     1,
     "no answer within 15 seconds"},
    {"NoServer", nullptr, {"punctuate", "hello"}, 3, "start `vocalith-server`, or pass --url"},
    {"UnreadableInput", nullptr, {"recognize", "/nonexistent/speech.wav"}, 2, "Could not read /nonexistent/speech.wav"},
    {"UnknownCommand", nullptr, {"transcribe", "a.wav"}, 2, "Unknown command \"transcribe\""},
    {"MissingOutput", nullptr, {"synthesize", "Hello."}, 2, "needs --out FILE"},
    {"NotANumber", nullptr, {"classify", "{wav}", "--topk", "many"}, 2, "--topk needs a whole number"},
};

class CliFailureTest : public testing::TestWithParam<FFailureCase>
{
};

std::string Substitute(const std::string& InArgument, const std::string& InFolder)
{
	if (InArgument == "{wav}")
	{
		return InFolder + "/silence.wav";
	}
	return InArgument == "{out}" ? InFolder + "/out.wav" : InArgument;
}
} // namespace

TEST_P(CliFailureTest, ExitsWithItsStatusAndOneSentence)
{
	const FFailureCase& Case = GetParam();
	const std::string Folder = MakeTestFolder();
	ASSERT_TRUE(WriteWavFile(Folder + "/silence.wav", std::vector<std::uint8_t>(16000, 0), 16000));

	FTestServer Server;
	std::string URL = "http://127.0.0.1:" + std::to_string(FindClosedPort());
	if (Case.Script)
	{
		Case.Script(Server);
		ASSERT_TRUE(Server.Start());
		URL = Server.GetBaseUrl();
	}
	std::vector<std::string> Arguments = {"--url", URL};
	for (const std::string& Argument : Case.Command)
	{
		Arguments.push_back(Substitute(Argument, Folder));
	}

	const FVocalithRun Run = RunVocalith(Arguments);
	std::filesystem::remove_all(Folder);

	EXPECT_EQ(Run.ExitCode, Case.ExpectedExit) << Run.Error;
	EXPECT_NE(Run.Error.find(Case.ExpectedMessagePart), std::string::npos) << Run.Error;
	ASSERT_FALSE(Run.Error.empty());
	EXPECT_EQ(Run.Error.find('\n'), Run.Error.size() - 1) << "one line expected: " << Run.Error;
	EXPECT_EQ(Run.Error.rfind(".\n"), Run.Error.size() - 2) << Run.Error;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailureTest, testing::ValuesIn(FailureCases), [](const testing::TestParamInfo<FFailureCase>& Info)
                         {
	                         return std::string(Info.param.Name);
                         });
