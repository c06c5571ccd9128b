/*
 * Runs speech servers over real loopback sockets and checks how they stop, how they answer health
 * and metrics requests, and what the built program does when started on its own. A drain blocks
 * until the connections are done, so tests run it on a second thread, use the first as the client,
 * and join before the server goes out of scope. An open recognition session is the usual means of
 * holding a drain open while something else is asked. Connections that are to be used during a
 * stop are opened beforehand, because a stopping server accepts no new ones.
 */
#include "SpeechAnswers.h"
#include "SpeechServerProcess.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace VocalithServer::Testing
{
namespace
{
/** Kills every process started as Program and waits until each has ended. */
void KillProcessesOf(const std::filesystem::path& Program)
{
	// All matches are signalled before any is waited for, so the wait does not delay the later
	// kills.
	std::vector<pid_t> Killed;
	for (const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator("/proc"))
	{
		// Entries of /proc that are not processes have no such file, and a process may end during
		// the walk. In both cases the read fails and the entry is passed over, so the number is
		// parsed only for a match.
		std::ifstream CommandLine(Entry.path() / "cmdline");
		std::string Argument0;
		// The kernel separates the arguments with NUL bytes, so reading to the first one gives the
		// program path as it was started. A link with a path of its own therefore picks out one
		// server's workers and leaves those of other servers alone.
		if (std::getline(CommandLine, Argument0, '\0') && Argument0 == Program.string())
		{
			const pid_t Pid = static_cast<pid_t>(std::stoi(Entry.path().filename().string()));
			kill(Pid, SIGKILL);
			Killed.push_back(Pid);
		}
	}
	// The pool reaps its workers itself. A killed one has let its files go once its leader is a
	// zombie and its other threads are gone, which the leader's turning zombie alone does not show.
	for (const pid_t Pid : Killed)
	{
		const std::filesystem::path Process = "/proc/" + std::to_string(Pid);
		for (;;)
		{
			// Opened anew in each round, since the state must be read afresh. Once the process has
			// been reaped the file is gone and Line stays empty.
			std::ifstream Stat(Process / "stat");
			std::string Line;
			std::getline(Stat, Line);
			// The program name stands in parentheses and may itself hold spaces or a parenthesis,
			// so the last one is taken. In "42 (name) Z 1" the state letter is two characters
			// after it.
			const size_t State = Line.rfind(')');
			std::error_code Error;
			// With an error code the iterator of a vanished folder equals the end iterator, so the
			// count is 0 instead of an exception.
			const auto Threads = std::distance(std::filesystem::directory_iterator(Process / "task", Error), std::filesystem::directory_iterator());
			// Ends for a process already reaped (no parenthesis found) or for a zombie with no
			// thread but its leader.
			if (State == std::string::npos || State + 2 >= Line.size() || (Line[State + 2] == 'Z' && Threads <= 1))
			{
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
}

const std::string RecognitionStart = VocalithWire::MakeRecognitionStreamStart("drain.wav");
const std::string RecognitionEnd = VocalithWire::MakeRecognitionStreamEnd("drain.wav");

/** A recognition session that has started and sent Frames of speech. */
FWebSocketClient StartRecognitionSession(uint16_t Port, const std::vector<std::vector<uint8_t>>& Frames)
{
	// Failures are recorded with EXPECT because ASSERT needs a function that returns void. The
	// client is returned even if a step failed.
	FWebSocketClient Client;
	std::string Error;
	EXPECT_TRUE(Client.Connect(Port, "/paddlespeech/asr/streaming", Error)) << Error;
	EXPECT_TRUE(Client.SendText(RecognitionStart));
	EXPECT_TRUE(Client.Receive());
	for (const std::vector<uint8_t>& Frame : Frames)
	{
		EXPECT_TRUE(Client.SendBinary(Frame));
		// Waiting for a reply to each frame means the server has taken in all the frames by the
		// time the session is returned.
		EXPECT_TRUE(Client.Receive());
	}
	return Client;
}

/**
 * The answer to GET Path on a connection opened before the server began to stop and asked once it
 * has: a recognition session keeps it draining until the answer is read. Returns once it stopped.
 */
std::string GetWhileStopping(FSpeechServerUnderTest& Server, std::string_view Path)
{
	// Only connects, with nothing sent yet. Connecting after the stop began would be refused.
	FRequestInFlight Check(Server.GetPort());
	EXPECT_TRUE(Check.IsSent());
	FWebSocketClient Session = StartRecognitionSession(Server.GetPort(), {});
	std::thread Stopper([&Server]
		{
			Server.Drain();
		});
	// Starting the thread does not show that the drain has begun. A request sent too early would
	// be answered as by a running server.
	while (!Server.IsDraining())
	{
		std::this_thread::yield();
	}
	Check.Send("GET " + std::string(Path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
	// Reads until the server closes the connection, so the session must stay open up to here and
	// not beyond.
	const std::string Answer = Check.ReadAnswer();
	// Must come before the join: the drain waits for this session and would otherwise last until
	// its time limit.
	Session.Close();
	Stopper.join();
	return Answer;
}
} // namespace

TEST(GracefulStop, AnswersEveryRequestInFlightAndAcceptsNoMore)
{
	// More requests than decoders, so that some still wait for one when the stop begins.
	const std::string Body = MakeRecognitionBody(SynthesizeSpeech("please open the door", 3), 16000);
	FSpeechServerOptions Options = MakeTestOptions();
	Options.MaxDecoders = 3;
	FSpeechServerUnderTest Server(Options);
	std::vector<std::unique_ptr<FRequestInFlight>> Requests;
	// With 3 decoders, 6 requests leave 3 waiting for their turn.
	for (int Index = 0; Index < 6; ++Index)
	{
		Requests.push_back(std::make_unique<FRequestInFlight>(Server.GetPort(), "/paddlespeech/asr", Body));
		ASSERT_TRUE(Requests.back()->IsSent());
	}
	// Every request has been written to its socket by now, so the stop finds all six under way.
	std::thread Stopper([&Server]
		{
			Server.Drain();
		});
	for (const std::unique_ptr<FRequestInFlight>& Request : Requests)
	{
		// Answers are read in the order of sending. One that is ready sooner waits in its own
		// socket's buffer.
		const std::string Answer = Request->ReadAnswer();
		EXPECT_TRUE(Answer.starts_with("HTTP/1.1 200")) << Answer.substr(0, 200);
		EXPECT_NE(Answer.find("Connection: close"), std::string::npos) << Answer.substr(0, 300);
		EXPECT_NE(Answer.find("door"), std::string::npos) << Answer.substr(0, 300);
	}
	Stopper.join();
	// The drain has returned, so the port must refuse even the connection.
	EXPECT_FALSE(FRequestInFlight(Server.GetPort(), "/paddlespeech/text", R"({"text":"hi"})").IsSent());
}

TEST(GracefulStop, ASessionEndingWhileTheServerStopsGetsItsFinalText)
{
	// The speech comes from the shared server, so the one being stopped handles nothing but this
	// session.
	const std::vector<std::vector<uint8_t>> Frames = MakeFrames(SynthesizeSpeech("please open the door", 3));
	// Time enough for any machine: the stop ends when the session does.
	FSpeechServerOptions Options = MakeTestOptions();
	Options.DrainTimeout = std::chrono::seconds(60);
	FSpeechServerUnderTest Server(Options);
	FWebSocketClient Client = StartRecognitionSession(Server.GetPort(), Frames);
	std::thread Stopper([&Server]
		{
			Server.Drain();
		});
	while (!Server.IsDraining())
	{
		std::this_thread::yield();
	}
	// Sent only once the drain has begun, so the final text has to be worked out by a server that
	// is already stopping.
	ASSERT_TRUE(Client.SendText(RecognitionEnd));
	std::string Received;
	// Ends when no message comes, on a close or after 30 seconds of silence. The pieces are joined
	// because the text and the finished signal may come in different messages.
	while (const std::optional<FWebSocketMessage> Message = Client.Receive(std::chrono::seconds(30)))
	{
		Received += Message->Data;
	}
	EXPECT_NE(Received.find("door"), std::string::npos) << Received;
	EXPECT_NE(Received.find("\"signal\":\"finished\""), std::string::npos) << Received;
	// 1000 is the WebSocket code for a normal close: the stop must not cut the session short.
	EXPECT_EQ(Client.GetCloseCode(), 1000);
	Stopper.join();
}

TEST(GracefulStop, ASessionStillOpenAfterTheDrainTimeIsClosedAsGoingAwayWithALogLine)
{
	const std::vector<std::vector<uint8_t>> Frames = MakeFrames(SynthesizeSpeech("please open the door", 3));
	FSpeechServerOptions Options = MakeTestOptions();
	// Short on purpose: the session never sends its end message, so only this limit can finish the
	// drain.
	Options.DrainTimeout = std::chrono::milliseconds(200);
	FSpeechServerUnderTest Server(Options);
	FWebSocketClient Client = StartRecognitionSession(Server.GetPort(), {Frames.front()});
	std::thread Stopper([&Server]
		{
			Server.Drain();
		});
	// Discards whatever results arrive until the close. The close code and reason are checked
	// afterwards.
	while (Client.Receive(std::chrono::seconds(30)))
	{
	}
	EXPECT_TRUE(Client.WasClosedByServer());
	// 1001 is the WebSocket code for an endpoint that is going away.
	EXPECT_EQ(Client.GetCloseCode(), 1001);
	EXPECT_EQ(Client.GetCloseReason(), "going away: the server is stopping");
	Stopper.join();
	// A wait of zero looks once at the lines already there: after the join the line must have been
	// written.
	EXPECT_TRUE(Server.WaitForLogLine({"WS /paddlespeech/asr/streaming", "closed: going away: the server is stopping"}, std::chrono::seconds(0)));
}
TEST(HealthCheck, AliveAndReadyAreAnsweredAndOnlyAChangeOfReadinessIsLogged)
{
	FSpeechServerUnderTest Server;
	struct FCase
	{
		std::string_view Path;
		std::string_view Body;
	};
	// Readiness is asked for twice, so that the second, unchanged answer can be seen to add no log
	// line.
	for (const FCase& Case : {FCase{"/healthz", R"({"status":"alive"})"}, FCase{"/readyz", R"({"status":"ready"})"}, FCase{"/readyz", R"({"status":"ready"})"}})
	{
		const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "GET", Case.Path);
		EXPECT_EQ(Reply.Status, 200u) << Case.Path;
		EXPECT_EQ(Reply.Body, Case.Body);
		EXPECT_EQ(Reply.GetHeader("Server"), std::string("vocalith-server/") + VOCALITH_SERVER_VERSION);
	}
	EXPECT_EQ(Server.CountLogLines({"readiness check: ready"}), 1);
	// At the default log level the checks leave no access lines of their own.
	EXPECT_EQ(Server.CountLogLines({"/healthz"}) + Server.CountLogLines({"/readyz"}), 0);
}

TEST(HealthCheck, AStoppingServerIsNotReadyAndSaysWhy)
{
	FSpeechServerOptions Options = MakeTestOptions();
	// Long enough that the drain does not run out before the question is answered.
	Options.DrainTimeout = std::chrono::seconds(60);
	FSpeechServerUnderTest Server(Options);
	const std::string Answer = GetWhileStopping(Server, "/readyz");
	EXPECT_TRUE(Answer.starts_with("HTTP/1.1 503")) << Answer;
	EXPECT_TRUE(Answer.ends_with(R"({"status":"not ready","reason":"draining: the server is stopping"})")) << Answer;
	EXPECT_TRUE(Server.WaitForLogLine({"readiness check: not ready, draining: the server is stopping"}, std::chrono::seconds(0)));
}
TEST(HealthCheck, AServerWhoseEnginesBreakIsNotReadyAndSaysWhy)
{
	// Each engine is loaded through links in a folder of the test's own, which the test then takes away.
	struct FCase
	{
		std::string_view Name;
		// Runs before the server is made, so that it loads its engine through the links in the
		// folder.
		std::function<void(FSpeechServerOptions&, const std::filesystem::path&)> Prepare;
		/** Makes the server try the broken engine, once the folder is gone. */
		std::function<void(uint16_t Port, const std::filesystem::path&)> Provoke;
		std::string_view Reason;
	};
	// Made before the cases, because the first one's Provoke holds a reference to it.
	const std::string Speech = MakeRecognitionBody(SynthesizeSpeech("please open the door", 3), 16000);
	const FCase Cases[] = {
		{"decoders",
			[](FSpeechServerOptions& Options, const std::filesystem::path& Folder)
			{
				// Only links are placed in the folder. Removing it deletes them and leaves the
				// installed model untouched.
				for (const char* Part : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
				{
					std::filesystem::create_symlink(std::filesystem::path("/usr/share/pocketsphinx/model/en-us") / Part, Folder / Part);
				}
				Options.PocketSphinxModel = Folder;
			},
			[&Speech](uint16_t Port, const std::filesystem::path&)
			{
				// The session holds the one decoder made at the start, so the request needs another.
				FWebSocketClient Session = StartRecognitionSession(Port, {});
				// Session stays in scope until the reply is here, so its decoder cannot be lent to
				// this request.
				const FHttpReply Reply = SendHttpRequest(Port, "POST", "/paddlespeech/asr", Speech);
				EXPECT_NE(Reply.Body.find("\"success\":false"), std::string::npos) << Reply.Body;
			},
			"recognition decoders cannot be made (the last attempt failed)"},
		{"synthesis workers",
			[](FSpeechServerOptions& Options, const std::filesystem::path& Folder)
			{
				// Workers started through this link carry its path as their program name, which is
				// what KillProcessesOf looks for.
				std::filesystem::create_symlink(VOCALITH_SERVER_PROGRAM, Folder / "vocalith-server");
				Options.WorkerProgram = Folder / "vocalith-server";
			},
			[](uint16_t, const std::filesystem::path& Folder)
			{
				// The idle workers are ended, as a fault would end them: the check itself must find that
		        // none can be started again, before a player's synthesis fails on it.
				KillProcessesOf(Folder / "vocalith-server");
			},
			"no synthesis worker is running"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The process id keeps test programs that run at the same time apart. Clearing the folder
		// first removes leftovers, whose links would make creating new ones fail.
		const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("vocalith-readiness-" + std::to_string(getpid()));
		std::filesystem::remove_all(Folder);
		std::filesystem::create_directories(Folder);
		FSpeechServerOptions Options = MakeTestOptions();
		Case.Prepare(Options, Folder);
		FSpeechServerUnderTest Server(Options);
		// Shows that the engine worked through the links, so the later 503 comes from taking them
		// away.
		EXPECT_EQ(SendHttpRequest(Server.GetPort(), "GET", "/readyz").Status, 200u);
		// What is already loaded or running goes on. Only making another decoder or worker needs
		// the links.
		std::filesystem::remove_all(Folder);
		Case.Provoke(Server.GetPort(), Folder);
		const FHttpReply Reply = SendHttpRequest(Server.GetPort(), "GET", "/readyz");
		EXPECT_EQ(Reply.Status, 503u);
		EXPECT_EQ(Reply.Body, R"({"status":"not ready","reason":")" + std::string(Case.Reason) + "\"}");
		EXPECT_EQ(Reply.GetHeader("Retry-After"), "1");
		EXPECT_TRUE(Server.WaitForLogLine({"readiness check: not ready, " + std::string(Case.Reason)}, std::chrono::seconds(0)));
		const FHttpReply Metrics = SendHttpRequest(Server.GetPort(), "GET", "/metrics");
		// The line breaks on both sides match the whole metric line, so neither a longer name nor
		// a longer value passes.
		EXPECT_NE(Metrics.Body.find("\nvocalith_ready 0\n"), std::string::npos);
	}
}

TEST(HealthCheck, SynthesisWorkersEndedWhileIdleAreReplacedByTheCheckAndCounted)
{
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("vocalith-workers-" + std::to_string(getpid()));
	std::filesystem::remove_all(Folder);
	std::filesystem::create_directories(Folder);
	std::filesystem::create_symlink(VOCALITH_SERVER_PROGRAM, Folder / "vocalith-server");
	FSpeechServerOptions Options = MakeTestOptions();
	Options.WorkerProgram = Folder / "vocalith-server";
	FSpeechServerUnderTest Server(Options);
	// Unlike in the test above the folder stays, so replacements can be started.
	KillProcessesOf(Options.WorkerProgram);
	// This request is what brings the replacements about, so it must come before the metrics are
	// read.
	EXPECT_EQ(SendHttpRequest(Server.GetPort(), "GET", "/readyz").Status, 200u);
	const std::string Metrics = SendHttpRequest(Server.GetPort(), "GET", "/metrics").Body;
	EXPECT_NE(Metrics.find("\nvocalith_synthesis_workers_alive " + std::to_string(Options.SynthesisWorkers) + "\n"), std::string::npos) << Metrics;
	EXPECT_NE(Metrics.find("\nvocalith_synthesis_workers_restarted_total " + std::to_string(Options.SynthesisWorkers) + "\n"), std::string::npos);
	// One line for each worker: with the 2 of the test options, 2 are alive, 2 count as restarted
	// and 2 lines are logged.
	EXPECT_EQ(Server.CountLogLines({"had ended while idle", "replaced by"}), Options.SynthesisWorkers);
	// Being alive is not enough, so a replacement has to synthesize as well.
	const FHttpReply Speech = SendHttpRequest(Server.GetPort(), "POST", "/paddlespeech/tts", R"({"text":"hello"})");
	EXPECT_NE(Speech.Body.find("\"success\":true"), std::string::npos) << Speech.Body.substr(0, 200);
	std::filesystem::remove_all(Folder);
}

TEST(Metrics, TheDrainStateFlipsWhenTheServerStops)
{
	FSpeechServerOptions Options = MakeTestOptions();
	Options.DrainTimeout = std::chrono::seconds(60);
	FSpeechServerUnderTest Server(Options);
	const FHttpReply Before = SendHttpRequest(Server.GetPort(), "GET", "/metrics");
	EXPECT_NE(Before.Body.find("\nvocalith_draining 0\n"), std::string::npos) << Before.Body;
	EXPECT_NE(Before.Body.find("\nvocalith_ready 1\n"), std::string::npos);
	const std::string Answer = GetWhileStopping(Server, "/metrics");
	// Metrics are still served with 200 during a stop, whereas the readiness check turns to 503.
	EXPECT_TRUE(Answer.starts_with("HTTP/1.1 200")) << Answer.substr(0, 200);
	EXPECT_NE(Answer.find("\nvocalith_draining 1\n"), std::string::npos) << Answer;
	EXPECT_NE(Answer.find("\nvocalith_ready 0\n"), std::string::npos);
	// The one open session is the one GetWhileStopping holds.
	EXPECT_NE(Answer.find("\nvocalith_sessions_open 1\n"), std::string::npos);
}

TEST(ServerProgram, SigtermFlipsTheDrainStateTheMetricsShow)
{
	VocalithWire::FSpeechServerProcess Program;
	VocalithWire::FSpeechServerProcess::FLaunch Launch;
	Launch.Options = {"--engines", "classic", "--synthesis-workers", "1", "--drain-timeout", "60"};
	std::string Error;
	ASSERT_TRUE(Program.Start(Launch, Error)) << Error;
	const std::string Before = SendHttpRequest(Program.GetPort(), "GET", "/metrics").Body;
	EXPECT_NE(Before.find("\nvocalith_draining 0\n"), std::string::npos) << Before;
	// Connected before the signal, since the stopping program takes no new connections.
	FRequestInFlight Scrape(Program.GetPort());
	ASSERT_TRUE(Scrape.IsSent());
	// A session keeps the server draining until the scrape is answered.
	FWebSocketClient Session = StartRecognitionSession(Program.GetPort(), {});
	Program.Signal(SIGTERM);
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// The other process's state cannot be asked directly, so its log line shows that the stop has
	// begun. The deadline keeps a missing line from hanging the test.
	while (Program.CountLines("stopping: no new connections") == 0 && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	Scrape.Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
	const std::string During = Scrape.ReadAnswer();
	EXPECT_NE(During.find("\nvocalith_draining 1\n"), std::string::npos) << During.substr(0, 300);
	EXPECT_NE(During.find("\nvocalith_ready 0\n"), std::string::npos);
	// Lets the drain finish now instead of after its 60 seconds.
	Session.Close();
}

TEST(ServerProgram, VersionIsPrintedAndTheProgramExitsZero)
{
	FILE* Program = popen(VOCALITH_SERVER_PROGRAM " --version", "r");
	ASSERT_NE(Program, nullptr);
	char Line[128] = {};
	// The result is kept and asserted only after pclose, because an ASSERT here would return and
	// leave the pipe open.
	const bool bRead = std::fgets(Line, sizeof(Line), Program) != nullptr;
	// pclose gives the wait status, which is 0 only for a normal exit with code 0.
	EXPECT_EQ(pclose(Program), 0);
	ASSERT_TRUE(bRead);
	EXPECT_EQ(std::string(Line), std::string("vocalith-server ") + VOCALITH_SERVER_VERSION + "\n");
}
} // namespace VocalithServer::Testing
