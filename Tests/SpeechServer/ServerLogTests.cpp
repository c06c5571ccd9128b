// The server's log lines as an operator's tools read them: the text and JSON forms, and the level.
#include "SpeechServerProcess.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VocalithServer::Testing
{
namespace
{
/** ISO 8601 date and time with milliseconds and the zone's offset. */
const std::string TimeStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

const std::string PunctuationBody = R"({"text":"hello world"})";

/** Punctuation for a request that works; the answer's requestId. */
std::string PunctuateOnce(uint16_t Port)
{
	const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/text", PunctuationBody, {{"Content-Type", "application/json"}});
	EXPECT_EQ(Reply.Status, 200u) << Reply.Body;
	const rapidjson::Document Envelope = ParseOrFail(Reply.Body);
	return Envelope.IsObject() ? StringOf(Envelope, "requestId") : std::string();
}

/** A request for a path that holds a quote, a backslash and a byte that is not UTF-8. */
void AskForAnAwkwardPath(uint16_t Port)
{
	SendRawBytes(Port, "GET /x\xff\"y\\z HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string FindLine(const std::vector<std::string>& Lines, std::string_view Part)
{
	for (const std::string& Line : Lines)
	{
		if (Line.find(Part) != std::string::npos)
		{
			return Line;
		}
	}
	return {};
}
} // namespace

TEST(ServerLog, TextLinesGiveTimeLevelAndClientBeforeTheirWords)
{
	FSpeechServerUnderTest Server;
	const std::string RequestId = PunctuateOnce(Server.GetPort());
	SendHttpRequest(Server.GetPort(), "GET", "/nowhere");
	// Draining waits for the connections, whose lines come once their answers have gone.
	Server.Drain();
	const std::vector<std::string> Lines = Server.GetLogLines();
	struct FCase
	{
		std::string_view Part;
		std::string Pattern;
	};
	const FCase Cases[] = {
		{"listening on", TimeStamp + R"( info - listening on http://127\.0\.0\.1:\d+; synthesis speaks .+)"},
		{"POST /paddlespeech/text", TimeStamp + R"( info 127\.0\.0\.1 POST /paddlespeech/text 200 code=200 \d+\.\d ms requestId=)" + RequestId},
		{"GET /nowhere", TimeStamp + R"( info 127\.0\.0\.1 GET /nowhere 404 \d+\.\d ms requestId=[0-9a-f]+ \(Not Found\))"},
		{"stopped after draining", TimeStamp + R"( info - stopped after draining for .+)"},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Line = FindLine(Lines, Case.Part);
		EXPECT_TRUE(std::regex_match(Line, std::regex(Case.Pattern))) << Case.Part << ": " << Line;
	}
}

TEST(ServerLog, JsonLinesAreEachOneValidObjectWithTheFieldsAsKeys)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.LogFormat = ELogFormat::Json;
	Options.LogLevel = ELogLevel::Debug;
	FSpeechServerUnderTest Server(Options);
	SendHttpRequest(Server.GetPort(), "GET", "/healthz");
	const std::string RequestId = PunctuateOnce(Server.GetPort());
	AskForAnAwkwardPath(Server.GetPort());
	Server.Drain();

	std::map<std::string, rapidjson::Document> AccessLines;
	for (const std::string& Line : Server.GetLogLines())
	{
		rapidjson::Document Object;
		std::string Error;
		// The parser refuses malformed UTF-8 as well.
		ASSERT_TRUE(ParseJson(Line, Object, Error)) << Error << ": " << Line;
		ASSERT_TRUE(Object.IsObject()) << Line;
		EXPECT_TRUE(std::regex_match(StringOf(Object, "time"), std::regex(TimeStamp))) << Line;
		EXPECT_FALSE(StringOf(Object, "level").empty()) << Line;
		if (FindMember(Object, "path") != nullptr)
		{
			AccessLines[StringOf(Object, "path")] = std::move(Object);
		}
		else
		{
			EXPECT_FALSE(StringOf(Object, "message").empty()) << Line;
		}
	}

	ASSERT_TRUE(AccessLines.contains("/paddlespeech/text"));
	const rapidjson::Document& Request = AccessLines["/paddlespeech/text"];
	EXPECT_EQ(KeysOf(Request), (std::vector<std::string>{"time", "level", "client", "method", "path", "status", "code", "latency", "requestId"}));
	EXPECT_EQ(StringOf(Request, "level"), "info");
	EXPECT_EQ(StringOf(Request, "client"), "127.0.0.1");
	EXPECT_EQ(StringOf(Request, "method"), "POST");
	EXPECT_EQ(Request["status"].GetInt(), 200);
	EXPECT_EQ(Request["code"].GetInt(), 200);
	EXPECT_TRUE(Request["latency"].IsNumber());
	EXPECT_EQ(StringOf(Request, "requestId"), RequestId);

	ASSERT_TRUE(AccessLines.contains("/healthz"));
	EXPECT_EQ(StringOf(AccessLines["/healthz"], "level"), "debug");

	const std::string AwkwardPath = "/x\xEF\xBF\xBD\"y\\z";
	ASSERT_TRUE(AccessLines.contains(AwkwardPath));
	EXPECT_EQ(AccessLines[AwkwardPath]["status"].GetInt(), 404);
	EXPECT_EQ(StringOf(AccessLines[AwkwardPath], "note"), "Not Found");
}

TEST(ServerLog, EachLevelKeepsTheLinesOfItsOwnAndTheMoreImportantLevels)
{
	struct FCase
	{
		ELogLevel Level;
		bool bWarning;
		bool bStart;
		bool bRequest;
		bool bHealthCheck;
	};
	const FCase Cases[] = {
		{ELogLevel::Trace, true, true, true, true},
		{ELogLevel::Debug, true, true, true, true},
		{ELogLevel::Info, true, true, true, false},
		{ELogLevel::Warning, true, false, false, false},
		{ELogLevel::Error, false, false, false, false},
		{ELogLevel::Off, false, false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		// No voice installed and none fetched: the server starts with the classic voices and a warning.
		FTemporaryFolder Models;
		FSpeechServerOptions Options = MakeTestOptions();
		Options.Engines = EEngineFamily::Automatic;
		Options.bFetchModels = false;
		Options.ModelDir = Models.Get();
		Options.LogLevel = Case.Level;
		FSpeechServerUnderTest Server(Options);
		SendHttpRequest(Server.GetPort(), "GET", "/healthz");
		PunctuateOnce(Server.GetPort());
		Server.Drain();
		const int Level = static_cast<int>(Case.Level);
		EXPECT_EQ(Server.CountLogLines({"warning: no neural voice is installed"}) > 0, Case.bWarning) << Level;
		EXPECT_EQ(Server.CountLogLines({"listening on"}) > 0, Case.bStart) << Level;
		EXPECT_EQ(Server.CountLogLines({"POST /paddlespeech/text 200"}) > 0, Case.bRequest) << Level;
		EXPECT_EQ(Server.CountLogLines({"GET /healthz 200"}) > 0, Case.bHealthCheck) << Level;
	}
}
TEST(ServerLog, AStandardErrorThatIsNotReadHoldsUpNoRequest)
{
	// Standard error is a pipe of one page that nobody reads until the end.
	FTemporaryFolder Folder;
	const std::filesystem::path Fifo = Folder.Get() / "stderr";
	ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
	const int Reader = open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(Reader, 0);
	fcntl(Reader, F_SETPIPE_SZ, 4096);
	std::string Log;
	{
		std::optional<VocalithWire::FSpeechServerProcess> Server;
		Server.emplace();
		std::string Error;
		ASSERT_TRUE(Server->Start({.Options = {"--engines", "classic"}, .LogPath = Fifo.string()}, Error)) << Error;
		// More access lines than the log's queue holds, in pipelined batches that the socket buffers take.
		const int Batches = 100;
		const int BatchRequests = 100;
		std::string Batch;
		for (int Index = 0; Index < BatchRequests; ++Index)
		{
			Batch += "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(Index + 1 == BatchRequests ? "Connection: close\r\n" : "") + "\r\n";
		}
		int Answered = 0;
		for (int Round = 0; Round < Batches && Answered == Round * BatchRequests; ++Round)
		{
			const std::string Answers = SendRawBytes(Server->GetPort(), Batch, std::chrono::seconds(10), false);
			for (size_t At = Answers.find("HTTP/1.1 404"); At != std::string::npos; At = Answers.find("HTTP/1.1 404", At + 1))
			{
				++Answered;
			}
		}
		EXPECT_EQ(Answered, Batches * BatchRequests);
		// Read from now on, so that the server can write out what it kept and end.
		std::thread Drain([Reader, &Log]
			{
				char Piece[16 * 1024];
				pollfd Wait{Reader, POLLIN, 0};
				while (poll(&Wait, 1, 30 * 1000) > 0)
				{
					const ssize_t Bytes = read(Reader, Piece, sizeof(Piece));
					if (Bytes <= 0)
					{
						break;
					}
					Log.append(Piece, static_cast<size_t>(Bytes));
				}
			});
		// Stopped while the log is read: a graceful stop writes every line still queued.
		Server.reset();
		Drain.join();
	}
	close(Reader);
	EXPECT_NE(Log.find("GET /nowhere 404"), std::string::npos);
	EXPECT_TRUE(std::regex_search(Log, std::regex(R"(warning - \d+ log lines dropped, standard error did not keep up\n$)"))) << Log.substr(Log.size() > 500 ? Log.size() - 500 : 0);
}
} // namespace VocalithServer::Testing
